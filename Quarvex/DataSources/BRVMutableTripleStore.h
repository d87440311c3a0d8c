#pragma once

#include <string_view>

#include "Brevane/BRVTriple.h"
#include "Quarvex/DataSources/BRVStoreObject.h"

class Error;

// A triple store that accepts changes; tested for like BRVMutableQuadStore.
class BRVMutableTripleStore : public virtual BRVStoreObject {
 public:
  static constexpr std::string_view kProtocolName = "BRVMutableTripleStore";

  virtual bool addTriple(const BRVTriplePtr& triple, Error* error) = 0;
  virtual bool removeTriple(const BRVTriplePtr& triple, Error* error) = 0;
};
