#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"

#include "Platform/Format.h"
#include "Platform/Log.h"

struct QVXExpressionEvaluationContext::SharedState {
  uint64_t bnodeID = 0;
};

namespace {
thread_local std::shared_ptr<QVXExpressionEvaluationContext::SharedState> tlOuterState;
}

QVXExpressionEvaluationContext::QVXExpressionEvaluationContext(
    BRVFunctionImplementations functionImplementations)
    : functionImplementations_(std::move(functionImplementations)),
      state_(tlOuterState ? tlOuterState : std::make_shared<SharedState>()) {}

QVXExpressionEvaluationContext::~QVXExpressionEvaluationContext() = default;

QVXExpressionEvaluationContext::NestedEvaluationScope::NestedEvaluationScope(
    const QVXExpressionEvaluationContext& outer)
    : previous_(tlOuterState) {
  tlOuterState = outer.state_;
}

QVXExpressionEvaluationContext::NestedEvaluationScope::~NestedEvaluationScope() {
  tlOuterState = previous_;
}

uint64_t QVXExpressionEvaluationContext::bnodeID() const { return state_->bnodeID; }
void QVXExpressionEvaluationContext::setBnodeID(uint64_t bnodeID) { state_->bnodeID = bnodeID; }

BRVTermPtr QVXExpressionEvaluationContext::evaluateExpression(const QVXTree* expression,
                                                              const BRVQueryBindings& row,
                                                              const BRVModelPtr& model) {
  return evaluate(expression, row, model, nullptr);
}

BRVTermPtr QVXExpressionEvaluationContext::evaluateExpression(const QVXTree* expression,
                                                              const BRVQueryBindings& row,
                                                              const BRVModelPtr& model,
                                                              const QVXResultIdentity& identity) {
  return evaluate(expression, row, model, &identity);
}

BRVTermPtr QVXExpressionEvaluationContext::evaluate(const QVXTree* expression,
                                                    const BRVQueryBindings& row,
                                                    const BRVModelPtr& /*model*/,
                                                    const QVXResultIdentity* /*identity*/) {
  if (!expression) return nullptr;
  if (expression->type() == kTreeNode) {
    const BRVTerm* term = expression->value().termObject();
    if (!term) return nullptr;
    if (term->isVariable()) return row.objectForKey(term->value());
    return *expression->value().term();
  }
  logFormat("Cannot evaluate expression %@", expression->description());
  return nullptr;
}

BRVTermPtr QVXExpressionEvaluationContext::evaluateNumericExpression(const QVXTree* expression,
                                                                     const BRVQueryBindings& row,
                                                                     const BRVModelPtr& model) {
  if (!expression) return nullptr;
  BRVTermPtr lhs = evaluateExpression(expression->argument(0), row, model);
  BRVTermPtr rhs = evaluateExpression(expression->argument(1), row, model);
  return evaluateNumericExpressionOfType(expression->type(), lhs, rhs);
}

BRVTermPtr QVXExpressionEvaluationContext::evaluateNumericExpressionOfType(
    const QVXTreeTypeName& /*type*/, const BRVTermPtr& /*lhs*/, const BRVTermPtr& /*rhs*/) {
  return nullptr;
}

bool isNumeric(BRVAnyObject object) { return isNumericLiteral(object); }
