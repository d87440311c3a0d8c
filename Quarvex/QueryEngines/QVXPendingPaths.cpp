// Operations still to be written: grouping and aggregates, property-path planning and
// property-path evaluation. Each logs that it is missing and gives no result.
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"

// Reached for PlanGroup. rowsFromEnumerator turns the null into an empty list, so a parent that
// reads through rowsOfPlan sees zero rows.
QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateGroupPlan(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateGroupPlan");
  return nullptr;
}

BRVTermPtr QVXSimpleQueryEngine::valueOfAggregate(const QVXTreePtr&, const QVXRows&, BRVModel&) {
  logMessage("Not built yet: valueOfAggregate");
  return nullptr;
}

// The two flags tell the path forms apart: _evaluateQueryPlan passes true and false for
// zero-or-one, false and true for one-or-more, and true twice for zero-or-more.
QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluatePathPlan(const QVXTree&, BRVModel&, bool, bool) {
  logMessage("Not built yet: evaluatePathPlan");
  return nullptr;
}

// The return type is a row list, so the absent result is an empty list here and not a null
// pointer.
QVXRows QVXSimpleQueryEngine::resultsForMorePathPlan(const QVXTree&, const QVXRows&, uint64_t, BRVModel&) {
  logMessage("Not built yet: resultsForMorePathPlan");
  return {};
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateNPSPathPlan(const QVXTree&, BRVModel&) {
  logMessage("Not built yet: evaluateNPSPathPlan");
  return nullptr;
}

// A null plan handed on to _evaluateQueryPlan is logged there once more and evaluates to null.
QVXTreePtr QVXSimpleQueryPlanner::queryPlanForPathAlgebra(const QVXTreePtr&, const BRVDataset&,
                                                          BRVModel&, bool) {
  logMessage("Not built yet: queryPlanForPathAlgebra");
  return nullptr;
}

QVXTreePtr QVXSimpleQueryPlanner::queryPlanForPath(const QVXTreePtr&, const QVXTreePtr&, const QVXTreePtr&,
                                                   const BRVDataset&, BRVModel&, bool) {
  logMessage("Not built yet: queryPlanForPath");
  return nullptr;
}

// Both term sets stay exactly as the caller passed them.
void QVXSimpleQueryPlanner::negationPath(const QVXTreePtr&, QVXTermSet&, QVXTermSet&, bool) {
  logMessage("Not built yet: negationPath");
}
