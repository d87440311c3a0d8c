#pragma once

#include <string_view>

#include "Brevane/BRVQuad.h"
#include "Quarvex/DataSources/BRVStoreObject.h"

class Error;

// A quad store that accepts changes. It does not extend BRVQuadStore: callers test for it
// (dynamic_cast) before changing anything.
class BRVMutableQuadStore : public virtual BRVStoreObject {
 public:
  static constexpr std::string_view kProtocolName = "BRVMutableQuadStore";

  virtual bool addQuad(const BRVQuadPtr& quad, Error* error) = 0;
  virtual bool removeQuad(const BRVQuadPtr& quad, Error* error) = 0;
};
