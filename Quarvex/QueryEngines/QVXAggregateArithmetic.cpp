/*
 * Gives aggregates the same checked arithmetic that expressions use. The fallback context has no
 * extension functions, which the numeric path does not consult.
 */
#include "Quarvex/QueryEngines/QVXAggregateArithmetic.h"

#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"

BRVTermPtr qvxAggregateArithmetic(QVXExpressionEvaluationContext* context, const QVXTreeTypeName& type,
                                  const BRVTermPtr& lhs, const BRVTermPtr& rhs) {
  if (context) return context->evaluateNumericExpressionOfType(type, lhs, rhs);
  QVXExpressionEvaluationContext fresh{BRVFunctionImplementations{}};
  return fresh.evaluateNumericExpressionOfType(type, lhs, rhs);
}
