#pragma once

#include <string_view>

#include "Brevane/BRVQuad.h"
#include "Quarvex/DataSources/BRVStoreObject.h"

class Error;

// A model that accepts the changes of SPARQL Update. It does not extend BRVModel: callers
// test for it (dynamic_cast) before changing anything.
class BRVMutableModel : public virtual BRVStoreObject {
 public:
  static constexpr std::string_view kProtocolName = "BRVMutableModel";

  virtual bool addQuad(const BRVQuadPtr& quad, Error* error) = 0;
  virtual bool removeQuad(const BRVQuadPtr& quad, Error* error) = 0;
  virtual bool createGraph(const BRVTermPtr& graph, Error* error) = 0;
  virtual bool dropGraph(const BRVTermPtr& graph, Error* error) = 0;
  virtual bool clearGraph(const BRVTermPtr& graph, Error* error) = 0;
};
