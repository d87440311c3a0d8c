// The evaluator's side of expression evaluation: the context of each evaluation and the
// calls that operators make for one row.
#include "Brevane/BRVTerm.h"
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"

namespace {

// The model as the context takes it. The context uses it only during the call, so a
// pointer that owns nothing will do.
BRVModelPtr borrowed(BRVModel& model) { return BRVModelPtr(std::shared_ptr<void>(), &model); }

}  // namespace

void QVXSimpleQueryEngine::startEvaluationContext() {
  auto context = std::make_shared<QVXExpressionEvaluationContext>(functionImplementations());
  context->setQueryengine(weak_from_this());
  setEvalctx(std::move(context));
}

BRVTermPtr QVXSimpleQueryEngine::evaluateExpression(const QVXTreePtr& expression, const BRVQueryBindings& row,
                                                    BRVModel& model) {
  if (!expression) return nullptr;
  // Fetched anew for every expression: a nested evaluation replaces it.
  std::shared_ptr<QVXExpressionEvaluationContext> context = evalctx();
  if (!context) {
    startEvaluationContext();
    context = evalctx();
  }
  return context->evaluateExpression(expression.get(), row, borrowed(model));
}

BRVTermPtr QVXSimpleQueryEngine::evaluateExpression(const QVXTreePtr& expression, const BRVQueryBindings& row,
                                                    BRVModel& model, uint64_t resultIdentity) {
  if (!expression) return nullptr;
  std::shared_ptr<QVXExpressionEvaluationContext> context = evalctx();
  if (!context) {
    startEvaluationContext();
    context = evalctx();
  }
  return context->evaluateExpression(expression.get(), row, borrowed(model), QVXResultIdentity{resultIdentity});
}

bool QVXSimpleQueryEngine::expressionIsTrue(const QVXTreePtr& expression, const BRVQueryBindings& row,
                                            BRVModel& model) {
  BRVTermPtr value = evaluateExpression(expression, row, model);
  return value && value->effectiveBooleanValueWithError(nullptr);
}
