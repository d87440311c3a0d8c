// The evaluator's side of expression evaluation: the context of each evaluation and the
// calls that operators make for one row.
#include "Brevane/BRVTerm.h"
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"

void QVXSimpleQueryEngine::startEvaluationContext() {}

BRVTermPtr QVXSimpleQueryEngine::evaluateExpression(const QVXTreePtr& expression, const BRVQueryBindings& row,
                                                    BRVModel&) {
  if (!expression) return nullptr;
  if (expression->type() == kTreeNode) {
    const BRVTermPtr* term = expression->value().term();
    if (!term || !*term) return nullptr;
    if ((*term)->isVariable()) return row.objectForKey((*term)->value());
    return *term;
  }
  logFormat("Cannot evaluate expression %@", expression);
  return nullptr;
}

BRVTermPtr QVXSimpleQueryEngine::evaluateExpression(const QVXTreePtr& expression, const BRVQueryBindings& row,
                                                    BRVModel& model, uint64_t) {
  return evaluateExpression(expression, row, model);
}

bool QVXSimpleQueryEngine::expressionIsTrue(const QVXTreePtr& expression, const BRVQueryBindings& row,
                                            BRVModel& model) {
  BRVTermPtr value = evaluateExpression(expression, row, model);
  return value && value->effectiveBooleanValueWithError(nullptr);
}
