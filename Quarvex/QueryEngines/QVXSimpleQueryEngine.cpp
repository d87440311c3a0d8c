/*
 * Runs query plans by sending each tree to the method for its type and passing results on as
 * enumerators. evaluateQueryPlan is the entry that tracks nesting and noted failures;
 * _evaluateQueryPlan does the dispatch alone, and rowsOfPlan uses it to get a child plan's rows as
 * a list. Results made as a list travel in QVXRowsEnumerator, from which the rows can be taken
 * back in one move. The evaluation context and the function table share one mutex, and their
 * getters return by value under it.
 */
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"

#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Quarvex/Trees/QVXValuesRow.h"

std::optional<QVXQueryResult> QVXRowsEnumerator::nextObject() {
  if (next_ >= rows_.size()) return std::nullopt;
  // The row is moved out, so each one can be handed out only once.
  return QVXQueryResult(std::move(rows_[next_++]));
}

QVXRows QVXRowsEnumerator::takeRemainingRows() {
  QVXRows rows;
  // An untouched enumerator gives up its whole vector at once. After two of five rows were read,
  // rows 2, 3 and 4 are moved one by one. Either way the enumerator ends up empty.
  if (next_ == 0) {
    rows = std::move(rows_);
  } else if (next_ < rows_.size()) {
    rows.assign(std::make_move_iterator(rows_.begin() + static_cast<std::ptrdiff_t>(next_)),
                std::make_move_iterator(rows_.end()));
  }
  rows_.clear();
  next_ = 0;
  return rows;
}

QVXSimpleQueryEngine::QVXSimpleQueryEngine() = default;
QVXSimpleQueryEngine::~QVXSimpleQueryEngine() = default;

std::shared_ptr<QVXExpressionEvaluationContext> QVXSimpleQueryEngine::evalctx() const {
  std::lock_guard lock(fieldsMutex_);
  // The returned shared pointer keeps the context alive for the caller even if setEvalctx replaces
  // it meanwhile.
  return evalctx_;
}

void QVXSimpleQueryEngine::setEvalctx(std::shared_ptr<QVXExpressionEvaluationContext> context) {
  std::lock_guard lock(fieldsMutex_);
  evalctx_ = std::move(context);
}

QVXFunctionTable QVXSimpleQueryEngine::functionImplementations() const {
  std::lock_guard lock(fieldsMutex_);
  return functionImplementations_;
}

void QVXSimpleQueryEngine::setFunctionImplementations(QVXFunctionTable table) {
  std::lock_guard lock(fieldsMutex_);
  functionImplementations_ = std::move(table);
}

void QVXSimpleQueryEngine::registerFunction(const std::string& iri, BRVFunctionImplementationBlock block) {
  std::lock_guard lock(fieldsMutex_);
  // Registering an IRI a second time replaces the earlier function.
  functionImplementations_.insert_or_assign(iri, std::move(block));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::enumeratorWithRows(QVXRows rows) {
  return std::make_unique<QVXRowsEnumerator>(std::move(rows));
}

QVXRows QVXSimpleQueryEngine::rowsFromEnumerator(QVXQueryResultEnumerator enumerator) {
  // Null and empty both become an empty list, so a caller that must notice a failure has to check
  // the enumerator before this call.
  if (!enumerator) return {};
  // A row list is taken back whole, without wrapping and unwrapping each row. Other enumerators
  // are drained, and items that are not bindings, such as a boolean answer, are dropped.
  if (auto* rows = dynamic_cast<QVXRowsEnumerator*>(enumerator.get())) return rows->takeRemainingRows();
  QVXRows rows;
  while (auto item = enumerator->nextObject())
    if (auto* row = std::get_if<BRVQueryBindings>(&*item)) rows.push_back(std::move(*row));
  return rows;
}

QVXRows QVXSimpleQueryEngine::rowsOfPlan(const QVXTreePtr& plan, BRVModel& model) {
  // Goes past evaluateQueryPlan on purpose of the dispatch alone: the nesting depth, the failure
  // flag and the evaluation context stay as the outer call set them.
  return rowsFromEnumerator(_evaluateQueryPlan(plan, model));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateQueryPlan(const QVXTreePtr& plan, BRVModel& model) {
  // Only the outermost call clears the flag, so a failure noted by a nested plan is still there
  // when the outer one finishes.
  if (nestingDepth_ == 0) failureNoted_ = false;
  startEvaluationContext();
  ++nestingDepth_;
  QVXQueryResultEnumerator result = _evaluateQueryPlan(plan, model);
  --nestingDepth_;
  // A noted failure replaces the outermost result with null, even if an enumerator was produced.
  // Nested calls return their own result, and the flag carries the failure up.
  if (nestingDepth_ == 0 && failureNoted_) return nullptr;
  return result;
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::_evaluateQueryPlan(const QVXTreePtr& planPointer, BRVModel& model) {
  if (!planPointer) {
    logMessage("Cannot evaluate query plan type (null)");
    return nullptr;
  }
  const QVXTree& plan = *planPointer;
  switch (plan.type().index()) {
    case QVXTreeTypeIndex::PlanAsk: return evaluateAsk(plan, model);
    case QVXTreeTypeIndex::PlanHashJoin: return evaluateHashJoin(plan, model);
    case QVXTreeTypeIndex::PlanNLjoin:
    case QVXTreeTypeIndex::PlanNLLeftJoin: return evaluateNLJoin(plan, model);
    case QVXTreeTypeIndex::PlanMinus: return evaluateMinus(plan, model);
    case QVXTreeTypeIndex::PlanDistinct: return evaluateDistinct(plan, model);
    case QVXTreeTypeIndex::PlanProject: return evaluateProject(plan, model);
    case QVXTreeTypeIndex::TreeQuad: return evaluateQuad(plan, model);
    case QVXTreeTypeIndex::PlanOrder: return evaluateOrder(plan, model);
    case QVXTreeTypeIndex::PlanUnion: return evaluateUnion(plan, model);
    case QVXTreeTypeIndex::PlanFilter: return evaluateFilter(plan, model);
    case QVXTreeTypeIndex::PlanExtend: return evaluateExtend(plan, model);
    case QVXTreeTypeIndex::PlanSlice: return evaluateSlice(plan, model);
    case QVXTreeTypeIndex::PlanGraph: return evaluateGraphPlan(plan, model);
    case QVXTreeTypeIndex::PlanService: return evaluateServicePlan(plan, model);
    case QVXTreeTypeIndex::PlanGroup: return evaluateGroupPlan(plan, model);
    // One row without bindings, which leaves the other side of a join unchanged; PlanEmpty below
    // has no rows at all, so a join with it has none either.
    case QVXTreeTypeIndex::PlanJoinIdentity: return enumeratorWithRows(QVXRows(1));
    case QVXTreeTypeIndex::PlanEmpty: return enumeratorWithRows({});
    case QVXTreeTypeIndex::PlanZeroOrOnePath: return evaluatePathPlan(plan, model, true, false);
    case QVXTreeTypeIndex::PlanOneOrMorePath: return evaluatePathPlan(plan, model, false, true);
    case QVXTreeTypeIndex::PlanZeroOrMorePath: return evaluatePathPlan(plan, model, true, true);
    case QVXTreeTypeIndex::PlanNPSPath: return evaluateNPSPathPlan(plan, model);
    case QVXTreeTypeIndex::PlanConstruct: return evaluateConstructPlan(plan, model);
    case QVXTreeTypeIndex::PlanModify: return evaluateModifyPlan(plan, model);
    case QVXTreeTypeIndex::PlanInsertData: return evaluateInsertData(plan, model);
    case QVXTreeTypeIndex::PlanDeleteData: return evaluateDeleteData(plan, model);
    case QVXTreeTypeIndex::PlanDrop:
    case QVXTreeTypeIndex::PlanDropAll: return evaluateDrop(plan, model);
    case QVXTreeTypeIndex::PlanCreate: return evaluateCreate(plan, model);
    case QVXTreeTypeIndex::PlanLoad: return evaluateLoad(plan, model);
    case QVXTreeTypeIndex::PlanSequence: return evaluateSequence(plan, model);
    case QVXTreeTypeIndex::TreeResultSet: return evaluateResultSet(plan, model);
    default: break;
  }
  // Custom plans have no case above and are recognised by type name. The closure must be present
  // and not empty before it is called.
  if (plan.treeTypeName() == kPlanCustom.text()) {
    if (const QVXCustomPlanBlock* block = plan.value().customPlan(); block && *block) return (*block)(plan, model);
    logMessage("Custom plan without a closure");
    return nullptr;
  }
  logFormat("Cannot evaluate query plan type %@", plan.treeTypeName());
  return nullptr;
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateSequence(const QVXTree& plan, BRVModel& model) {
  QVXQueryResultEnumerator last;
  // Each step runs in order on the same model, and its result replaces the one before, so only the
  // last is returned. Inside an outer evaluateQueryPlan, a failure noted by an earlier step still
  // turns the final result into null.
  for (const QVXTreePtr& step : plan.arguments()) last = evaluateQueryPlan(step, model);
  // A sequence without steps has nothing that could fail, so it answers with a single true.
  if (plan.arguments().empty()) {
    std::vector<QVXQueryResult> done{QVXQueryResult(true)};
    return std::make_unique<ArrayEnumerator<QVXQueryResult>>(std::move(done));
  }
  // A last step that failed fails the sequence: a failure is never reported as success.
  return last;
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateResultSet(const QVXTree& plan, BRVModel&) {
  QVXRows rows;
  rows.reserve(plan.arguments().size());
  for (const QVXTreePtr& result : plan.arguments()) {
    std::vector<BRVQueryBindings::Entry> entries;
    // An argument without a values row still adds an empty row, so the result has as many rows as
    // the plan has arguments.
    if (const QVXValuesRow* values = result ? result->value().valuesRow() : nullptr) {
      for (const auto& [variable, node] : *values) {
        const BRVTermPtr* term = node ? node->value().term() : nullptr;
        // A variable without a term is left out of the row, which makes it unbound there.
        if (variable && term && *term) entries.emplace_back(variable->value(), *term);
      }
    }
    rows.emplace_back(std::move(entries));
  }
  return enumeratorWithRows(std::move(rows));
}
