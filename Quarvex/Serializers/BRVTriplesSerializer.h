#pragma once

#include <string>
#include <string_view>

#include "Brevane/BRVTriple.h"
#include "Platform/Enumerator.h"
#include "Quarvex/Serializers/BRVSerializer.h"

// Writes triples. The enumerator is read once, to the end.
class BRVTriplesSerializer : public virtual BRVSerializer {
 public:
  static constexpr std::string_view kProtocolName = "BRVTriplesSerializer";

  virtual std::string dataFromTriples(Enumerator<BRVTriplePtr>& triples) = 0;
  virtual bool serializeTriples(Enumerator<BRVTriplePtr>& triples, int toHandle) = 0;
};
