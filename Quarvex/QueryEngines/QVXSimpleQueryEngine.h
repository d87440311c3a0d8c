#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Brevane/BRVModel.h"
#include "Brevane/BRVQueryBindings.h"
#include "Brevane/BRVStatement.h"
#include "Quarvex/QueryEngines/BRVQueryEngine.h"
#include "Quarvex/Trees/QVXCustomPlanBlock.h"
#include "Quarvex/Trees/QVXTree.h"

class Error;
class QVXExpressionEvaluationContext;

using QVXRows = std::vector<BRVQueryBindings>;
using QVXFunctionTable = BRVFunctionImplementations;

// The enumerator every operator hands out over its rows. A parent that gets one takes the
// rows back without copying them (QVXSimpleQueryEngine::rowsFromEnumerator).
class QVXRowsEnumerator final : public Enumerator<QVXQueryResult> {
 public:
  explicit QVXRowsEnumerator(QVXRows rows) : rows_(std::move(rows)) {}
  std::optional<QVXQueryResult> nextObject() override;
  // The rows not handed out yet; the enumerator is exhausted afterwards.
  QVXRows takeRemainingRows();

 private:
  QVXRows rows_;
  size_t next_ = 0;
};

// Runs plan trees against a model. Every operator builds its whole result before its
// parent sees it. Nodes are told apart by their type names; a node without a handler, a
// missing plan or a malformed node is logged and gives no result, never a crash.
//
// The operations are spread over files by subject: the frame (QVXSimpleQueryEngine.cpp),
// joins and MINUS (...Joins.cpp), the unary operators, quads and UNION (...Operators.cpp),
// CONSTRUCT (...Construct.cpp), grouping and aggregates (...Grouping.cpp), property paths
// (...Paths.cpp), GRAPH and SERVICE (...Graphs.cpp) and updates (...Updates.cpp).
class QVXSimpleQueryEngine : public BRVQueryEngine, public std::enable_shared_from_this<QVXSimpleQueryEngine> {
 public:
  QVXSimpleQueryEngine();
  ~QVXSimpleQueryEngine() override;

  // ---- BRVQueryEngine. The public entry gives the evaluation a fresh expression context
  // over a snapshot of the function table; nested evaluations (sequence steps, GRAPH
  // children, CONSTRUCT patterns, modify WHERE patterns, EXISTS) come through it too.
  QVXQueryResultEnumerator evaluateQueryPlan(const QVXTreePtr& plan, BRVModel& model) override;
  void registerFunction(const std::string& iri, BRVFunctionImplementationBlock block) override;

  // ---- Fields.
  uint64_t updateOperationCounter() const { return updateOperationCounter_; }
  void setUpdateOperationCounter(uint64_t value) { updateOperationCounter_ = value; }
  std::shared_ptr<QVXExpressionEvaluationContext> evalctx() const;
  void setEvalctx(std::shared_ptr<QVXExpressionEvaluationContext> context);
  uint64_t bnodeCounter() const { return bnodeCounter_; }
  void setBnodeCounter(uint64_t value) { bnodeCounter_ = value; }
  QVXFunctionTable functionImplementations() const;
  void setFunctionImplementations(QVXFunctionTable table);

  // Marks the running evaluation as failed: the outermost public entry then answers null
  // (a SERVICE that failed without SILENT, a failed update step), however deep it was noted.
  void noteEvaluationFailure() { failureNoted_ = true; }
  // Whether a failure was noted in the running evaluation: later update steps of the
  // request then change nothing.
  bool evaluationFailureNoted() const { return failureNoted_; }

  // ---- The internal dispatch: children are evaluated through it with the current context.
  QVXQueryResultEnumerator _evaluateQueryPlan(const QVXTreePtr& plan, BRVModel& model);

  // ---- Rows between operators.
  static QVXQueryResultEnumerator enumeratorWithRows(QVXRows rows);
  // The rows of an enumerator (none for a null one); results that are not rows are skipped.
  static QVXRows rowsFromEnumerator(QVXQueryResultEnumerator enumerator);
  // A child's rows through the internal dispatch; a child without result gives no rows.
  QVXRows rowsOfPlan(const QVXTreePtr& plan, BRVModel& model);

  // The value of an expression for a row with the current context, or null for no value.
  BRVTermPtr evaluateExpression(const QVXTreePtr& expression, const BRVQueryBindings& row,
                                BRVModel& model);
  BRVTermPtr evaluateExpression(const QVXTreePtr& expression, const BRVQueryBindings& row,
                                BRVModel& model, uint64_t resultIdentity);
  // Whether the expression's value for the row has effective boolean value true.
  bool expressionIsTrue(const QVXTreePtr& expression, const BRVQueryBindings& row, BRVModel& model);

  // ---- Joins and MINUS.
  QVXQueryResultEnumerator evaluateHashJoin(const QVXTree& plan, BRVModel& model);
  // Nested-loop join and left join (the node's type tells), with the node's filter.
  QVXQueryResultEnumerator evaluateNLJoin(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateMinus(const QVXTree& plan, BRVModel& model);
  // Each left row with every compatible right row (that passes the filter); a left join
  // keeps a left row that met none alone.
  QVXQueryResultEnumerator joinResultsEnumerator(QVXQueryResultEnumerator left, const QVXRows& right,
                                                 bool leftJoin, const QVXTreePtr& filter,
                                                 BRVModel& model);
  QVXRows joinRows(const QVXRows& left, const QVXRows& right, bool leftJoin,
                   const QVXTreePtr& filter, BRVModel& model);

  // ---- Unary operators, quad patterns and UNION.
  QVXQueryResultEnumerator evaluateAsk(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateDistinct(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateProject(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateQuad(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateOrder(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateUnion(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateFilter(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateExtend(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateSlice(const QVXTree& plan, BRVModel& model);

  // ---- CONSTRUCT: statements, never null.
  QVXQueryResultEnumerator evaluateConstructPlan(const QVXTree& plan, BRVModel& model);

  // ---- Grouping and aggregates.
  QVXQueryResultEnumerator evaluateGroupPlan(const QVXTree& plan, BRVModel& model);
  // The aggregate's value over a group's rows, or null.
  BRVTermPtr valueOfAggregate(const QVXTreePtr& aggregate, const QVXRows& results, BRVModel& model);

  // ---- Property paths.
  QVXQueryResultEnumerator evaluatePathPlan(const QVXTree& plan, BRVModel& model,
                                            bool includeZeroLengthResults,
                                            bool includeMoreLengthResults);
  QVXQueryResultEnumerator evaluateNPSPathPlan(const QVXTree& plan, BRVModel& model);

  // ---- GRAPH and SERVICE.
  QVXQueryResultEnumerator evaluateGraphPlan(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateServicePlan(const QVXTree& plan, BRVModel& model);

  // ---- Updates: one success flag, or null.
  QVXQueryResultEnumerator evaluateModifyPlan(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateInsertData(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateDeleteData(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateDrop(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateCreate(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateLoad(const QVXTree& plan, BRVModel& model);
  // An error object as log lines print it: domain, code and user info.
  static std::string describeError(const Error& error);

 private:
  // A fresh expression context over a snapshot of the function table, made current.
  void startEvaluationContext();
  QVXQueryResultEnumerator evaluateSequence(const QVXTree& plan, BRVModel& model);
  QVXQueryResultEnumerator evaluateResultSet(const QVXTree& plan, BRVModel& model);

  uint64_t updateOperationCounter_ = 0;
  unsigned nestingDepth_ = 0;  // public entries running
  bool failureNoted_ = false;
  uint64_t bnodeCounter_ = 0;
  mutable std::mutex fieldsMutex_;  // guards the two reference fields
  std::shared_ptr<QVXExpressionEvaluationContext> evalctx_;
  QVXFunctionTable functionImplementations_;
};
