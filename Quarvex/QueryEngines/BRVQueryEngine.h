#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Brevane/BRVModel.h"
#include "Brevane/BRVTerm.h"
#include "Quarvex/QueryEngines/BRVFunctionImplementationBlock.h"
#include "Quarvex/Trees/QVXCustomPlanBlock.h"
#include "Quarvex/Trees/QVXTree.h"


// What runs plan trees against a model.
class BRVQueryEngine {
 public:
  virtual ~BRVQueryEngine();
  // An enumerator over the fully built results (rows, statements or one success flag), or
  // null when the plan cannot be evaluated (logged).
  virtual QVXQueryResultEnumerator evaluateQueryPlan(const QVXTreePtr& plan, BRVModel& model) = 0;
  // Calls of `iri` in expressions run `block`; a later registration replaces an earlier one.
  virtual void registerFunction(const std::string& iri, BRVFunctionImplementationBlock block) = 0;
};

using BRVQueryEnginePtr = std::shared_ptr<BRVQueryEngine>;
