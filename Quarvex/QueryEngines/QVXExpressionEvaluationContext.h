#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Brevane/BRVModel.h"
#include "Brevane/BRVQueryBindings.h"
#include "Brevane/BRVTerm.h"
#include "Brevane/BRVTermValues.h"
#include "Quarvex/QueryEngines/BRVFunctionImplementationBlock.h"
#include "Quarvex/Trees/QVXTree.h"

// What BNODE(str) keys its blank nodes by: the row itself, or the row's position in the
// input of the operator that asks (EXTEND passes it).
struct QVXResultIdentity {
  std::optional<uint64_t> position;
};

// The expression evaluator of one plan evaluation: computes the value of an expression for
// one row. No value (null) stands for an unbound variable and for an error alike; nothing is
// raised or reported, and the operator that asked decides what no value means.
//
// Nested evaluations (EXISTS patterns) make contexts of their own; while an evaluation runs
// nested inside another one on the same thread, its contexts share the outer evaluation's
// state: the BNODE numbering (so one blank node never stands for two values) and the
// remembered EXISTS answers.
class QVXExpressionEvaluationContext {
 public:
  explicit QVXExpressionEvaluationContext(BRVFunctionImplementations functionImplementations);
  ~QVXExpressionEvaluationContext();
  QVXExpressionEvaluationContext(const QVXExpressionEvaluationContext&) = delete;
  QVXExpressionEvaluationContext& operator=(const QVXExpressionEvaluationContext&) = delete;

  // The value of `expression` for `row`; null for no value. The identity is the row itself.
  BRVTermPtr evaluateExpression(const QVXTree* expression, const BRVQueryBindings& row,
                                const BRVModelPtr& model);
  BRVTermPtr evaluateExpression(const QVXTree* expression, const BRVQueryBindings& row,
                                const BRVModelPtr& model, const QVXResultIdentity& identity);

  // The four arithmetic operators: `expression` is a kExprPlus, kExprMinus, kExprMul or
  // kExprDiv node with two arguments.
  BRVTermPtr evaluateNumericExpression(const QVXTree* expression, const BRVQueryBindings& row,
                                       const BRVModelPtr& model);
  // The same on values (either may be null); the grouping operator calls it for SUM
  // (kExprPlus) and AVG (kExprDiv).
  BRVTermPtr evaluateNumericExpressionOfType(const QVXTreeTypeName& type, const BRVTermPtr& lhs,
                                             const BRVTermPtr& rhs);

  // The number of the next blank node that BNODE() makes.
  uint64_t bnodeID() const;
  void setBnodeID(uint64_t bnodeID);
  const BRVFunctionImplementations& functionImplementations() const { return functionImplementations_; }
  void setFunctionImplementations(BRVFunctionImplementations functionImplementations) {
    functionImplementations_ = std::move(functionImplementations);
  }
  // Hands out the number of the next BNODE() blank node and counts it.
  uint64_t nextBnodeID();
  // The instant NOW gives: read from the clock at its first call in this evaluation (and
  // those nested in it), the same for every later call.
  const std::string& nowLexicalForm();

  // The engine that made this context, or null once it is gone.
  std::shared_ptr<BRVQueryEngine> queryengine() const { return queryengine_.lock(); }
  void setQueryengine(std::weak_ptr<BRVQueryEngine> engine) { queryengine_ = std::move(engine); }

  // The state shared by the contexts of one evaluation and of the evaluations nested in it.
  struct SharedState;

  // While one lives, every context made on this thread joins `outer`'s state. EXISTS sets
  // one around its nested evaluation; an engine may do the same around any evaluation that
  // it runs on behalf of another (GRAPH children, CONSTRUCT patterns).
  class NestedEvaluationScope {
   public:
    explicit NestedEvaluationScope(const QVXExpressionEvaluationContext& outer);
    ~NestedEvaluationScope();
    NestedEvaluationScope(const NestedEvaluationScope&) = delete;
    NestedEvaluationScope& operator=(const NestedEvaluationScope&) = delete;

   private:
    std::shared_ptr<SharedState> previous_;
  };

 private:
  BRVTermPtr evaluateFunctionCall(const QVXTree& expression, const BRVQueryBindings& row,
                                  const BRVModelPtr& model);
  // Whether the pattern of an EXISTS node has a solution for the row; none when it cannot
  // be evaluated.
  std::optional<bool> evaluateExists(const QVXTree& expression, const BRVQueryBindings& row,
                                     const BRVModelPtr& model);
  BRVTermPtr evaluate(const QVXTree* expression, const BRVQueryBindings& row,
                      const BRVModelPtr& model, const QVXResultIdentity* identity);

  BRVFunctionImplementations functionImplementations_;
  std::weak_ptr<BRVQueryEngine> queryengine_;
  std::shared_ptr<SharedState> state_;
};

// True for a literal of a numeric datatype whose lexical form is a valid value of it.
bool isNumeric(BRVAnyObject object);
