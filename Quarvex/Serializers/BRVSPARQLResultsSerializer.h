#pragma once

#include <tsl/ordered_set.h>

#include <string>
#include <string_view>

#include "Brevane/BRVQueryBindings.h"
#include "Brevane/BRVTerm.h"
#include "Platform/Enumerator.h"
#include "Quarvex/Serializers/BRVSerializer.h"

// The variables given to a results writer: variable terms, one column each, in insertion
// order.
using BRVVariableSet = tsl::ordered_set<BRVTermPtr, BRVTermHash, BRVTermEqual>;

// Writes result rows. Every writer makes one column per variable, in the set's order, for
// the header and for every row; row entries for other names are not written. The
// enumerator is read once, to the end.
class BRVSPARQLResultsSerializer : public virtual BRVSerializer {
 public:
  static constexpr std::string_view kProtocolName = "BRVSPARQLResultsSerializer";

  virtual std::string dataFromResults(Enumerator<BRVQueryBindings>& results,
                                      const BRVVariableSet& withVariables) = 0;
  virtual bool serializeResults(Enumerator<BRVQueryBindings>& results,
                                const BRVVariableSet& withVariables, int toHandle) = 0;
};
