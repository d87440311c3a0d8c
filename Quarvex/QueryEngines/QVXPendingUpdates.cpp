// Operations still to be written: dataset, GRAPH and SERVICE planning, update planning,
// GRAPH and SERVICE evaluation and update evaluation. Each logs that it is missing and
// gives no result.
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"

// Null stands for no plan, which differs from a PlanEmpty tree: that one evaluates to an
// enumerator without rows, while a null plan evaluates to a null enumerator.
QVXTreePtr QVXSimpleQueryPlanner::queryPlanForDatasetAlgebra(const QVXTreePtr&, const BRVDataset&, BRVModel&,
                                                             bool, const QVXQueryPlannerOptions&) {
  logMessage("Not built yet: queryPlanForDatasetAlgebra");
  return nullptr;
}

QVXTreePtr QVXSimpleQueryPlanner::queryPlanForServiceAlgebra(const QVXTreePtr&, const BRVDataset&, BRVModel&,
                                                             bool, const QVXQueryPlannerOptions&) {
  logMessage("Not built yet: queryPlanForServiceAlgebra");
  return nullptr;
}

QVXTreePtr QVXSimpleQueryPlanner::queryPlanForGraphAlgebra(const QVXTreePtr&, const BRVDataset&, BRVModel&,
                                                           bool, const QVXQueryPlannerOptions&) {
  logMessage("Not built yet: queryPlanForGraphAlgebra");
  return nullptr;
}

// The dataset and the model are not read, so the outcome is the same for every update algebra.
QVXTreePtr QVXSimpleQueryPlanner::queryPlanForUpdateAlgebra(const QVXTreePtr&, const BRVDataset&, BRVModel&,
                                                            bool, const QVXQueryPlannerOptions&) {
  logMessage("Not built yet: queryPlanForUpdateAlgebra");
  return nullptr;
}

// Reached for PlanGraph; the null passes unchanged through _evaluateQueryPlan to its caller.
QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateGraphPlan(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateGraphPlan");
  return nullptr;
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateServicePlan(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateServicePlan");
  return nullptr;
}

// As a step of a PlanSequence, this null becomes the result of the whole sequence only when the
// step is the last one.
QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateModifyPlan(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateModifyPlan");
  return nullptr;
}

// The model is left as it was, so later steps of a sequence see the same data as before.
QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateInsertData(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateInsertData");
  return nullptr;
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateDeleteData(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateDeleteData");
  return nullptr;
}

// PlanDrop and PlanDropAll both arrive here, so only the type of the plan tells the two apart.
QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateDrop(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateDrop");
  return nullptr;
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateCreate(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateCreate");
  return nullptr;
}

// No request goes out and the model is not changed; the log line is the only effect.
QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateLoad(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateLoad");
  return nullptr;
}
