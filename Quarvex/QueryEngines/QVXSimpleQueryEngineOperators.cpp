// ASK, DISTINCT, PROJECT, ORDER BY, FILTER, EXTEND, SLICE, quad patterns and UNION.
#include <algorithm>
#include <unordered_set>

#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVTermValues.h"
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXQuadPatternReader.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"

namespace {

// A missing child comes back as a reference to one shared null pointer, so callers can hand on a
// null plan without checking the argument count first. For a child that exists, the reference
// points into the plan and lasts only as long as the plan does.
const QVXTreePtr& childOf(const QVXTree& plan, size_t index) {
  static const QVXTreePtr none;
  return index < plan.arguments().size() ? plan.arguments()[index] : none;
}

// The variable a plain node holds, or null.
const BRVTerm* variableOfNode(const QVXTree* node) {
  if (!node || node->type() != kTreeNode) return nullptr;
  const BRVTerm* term = node->value().termObject();
  return term && term->isVariable() ? term : nullptr;
}

// The fallback covers a missing node and a term that is no literal. The literal's datatype is not
// checked here before it goes to integerValue.
int64_t integerOfNode(const QVXTreePtr& node, int64_t fallback) {
  const BRVTerm* term = node ? node->value().termObject() : nullptr;
  if (!term || !term->isLiteral()) return fallback;
  return integerValue(term);
}

}  // namespace

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateAsk(const QVXTree& plan, BRVModel& model) {
  QVXQueryResultEnumerator child = _evaluateQueryPlan(childOf(plan, 0), model);
  // One row is enough to answer, so the child is asked for a single result and the rest is not
  // drawn. A null child counts as false, not as a failure.
  bool any = child && child->nextObject().has_value();
  auto literal = BRVLiteral::initWithValueDatatype(any ? "true" : "false", "http://www.w3.org/2001/XMLSchema#boolean");
  return enumeratorWithRows({BRVQueryBindings{{std::string(kBRVBooleanResultKey), literal}}});
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateDistinct(const QVXTree& plan, BRVModel& model) {
  QVXRows rows = rowsOfPlan(childOf(plan, 0), model);
  std::unordered_set<BRVQueryBindings, BRVQueryBindingsHash> seen;
  seen.reserve(rows.size());
  QVXRows output;
  // The set keeps its own copy of each new row, which leaves the original free to be moved out.
  // First occurrences stay in their input order: rows A, B, A give A, B.
  for (BRVQueryBindings& row : rows)
    if (seen.insert(row).second) output.push_back(std::move(row));
  return enumeratorWithRows(std::move(output));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateProject(const QVXTree& plan, BRVModel& model) {
  QVXRows rows = rowsOfPlan(childOf(plan, 0), model);
  // With no rows the variable list is never looked at, so a malformed list is reported only when
  // there is something to project.
  if (rows.empty()) return enumeratorWithRows({});
  std::vector<std::string> names;
  if (const QVXTree* list = plan.treeValue().get()) {
    for (const QVXTreePtr& entry : list->arguments()) {
      const BRVTerm* variable = entry && entry->type() == kTreeNode ? entry->value().termObject() : nullptr;
      if (!variable) {
        logFormat("Unexpected plan type in evaluating project: %@", &plan);
        return nullptr;
      }
      names.push_back(variable->value());
    }
  }
  // Repeated names collapse to one before the rows are cut down: b, a, b becomes a, b.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (BRVQueryBindings& row : rows) row = row.projecting(names);
  return enumeratorWithRows(std::move(rows));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateQuad(const QVXTree& plan, BRVModel& model) {
  const BRVStatementPtr* statement = plan.value().statement();
  if (!statement || !*statement || !(*statement)->isQuad()) {
    logFormat("Malformed quad pattern: %@", &plan);
    return nullptr;
  }
  // The isQuad test above is what permits this downcast; keep the two together.
  const BRVQuad& quad = static_cast<const BRVQuad&>(**statement);
  QVXRows rows;
  // The reader exists only for some models; the others are asked through their general matching
  // call. The null passed to appendRows means that no outer row supplies values for the pattern's
  // variables.
  if (auto reader = QVXQuadPatternReader::readerForModel(model)) {
    reader->appendRows(quad, nullptr, rows);
  } else {
    model.enumerateBindingsMatchingSubject(quad.subject(), quad.predicate(), quad.object(), quad.graph(),
                                           [&](const BRVQueryBindings& row) { rows.push_back(row); }, nullptr);
  }
  return enumeratorWithRows(std::move(rows));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateOrder(const QVXTree& plan, BRVModel& model) {
  QVXQueryResultEnumerator child = _evaluateQueryPlan(childOf(plan, 0), model);
  // A failed child stays null here instead of turning into an empty result.
  if (!child) return nullptr;
  QVXRows rows = rowsFromEnumerator(std::move(child));
  std::vector<std::pair<QVXTreePtr, bool>> keys;  // expression, descending
  if (const QVXTree* list = plan.treeValue().get()) {
    const QVXTreeList& args = list->arguments();
    // The list alternates expression and direction, and a negative direction means descending. For
    // x, 1, y, -1 the keys are x ascending, then y descending. A direction that is no literal
    // counts as 1, and a last expression without a direction is ignored.
    for (size_t i = 0; i + 1 < args.size(); i += 2) keys.emplace_back(args[i], integerOfNode(args[i + 1], 1) < 0);
  }
  if (keys.empty() || rows.size() < 2) return enumeratorWithRows(std::move(rows));
  // Each key once per row; the sort compares the stored values.
  std::vector<std::vector<BRVTermPtr>> values(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    values[r].reserve(keys.size());
    for (const auto& key : keys) values[r].push_back(evaluateExpression(key.first, rows[r], model));
  }
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Row numbers are sorted rather than rows, so the numbers keep pointing at the right entries of
  // the stored values. The stable sort leaves rows that tie on every key in input order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const BRVTermPtr& x = values[a][k];
      const BRVTermPtr& y = values[b][k];
      int64_t c;
      if (x && y) c = x->compare(y.get());
      else if (!x && !y) c = 0;
      else c = x ? 1 : -1;
      if (keys[k].second) c = -c;
      if (c != 0) return c < 0;
    }
    // Equal rows must answer false, because the sort requires that no row comes before its equal.
    return false;
  });
  QVXRows sorted;
  sorted.reserve(rows.size());
  // Each row number occurs once in the order, so no row is moved from twice.
  for (size_t i : order) sorted.push_back(std::move(rows[i]));
  return enumeratorWithRows(std::move(sorted));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateUnion(const QVXTree& plan, BRVModel& model) {
  QVXRows rows;
  for (const QVXTreePtr& branch : plan.arguments()) {
    QVXRows more = rowsOfPlan(branch, model);
    // While nothing has been gathered, a branch's rows are taken over whole instead of moved one
    // by one. Branch order and duplicates are both kept.
    if (rows.empty()) rows = std::move(more);
    else rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return enumeratorWithRows(std::move(rows));
}

namespace {

// The parts of a filter joined by &&, each true exactly when the whole is true for a row
// where all are; none when a part may look at more than its variables' values.
bool splitConditions(const QVXTreePtr& expression, std::vector<QVXTreePtr>& parts) {
  std::vector<QVXTreePtr> stack{expression};
  while (!stack.empty()) {
    QVXTreePtr node = stack.back();
    stack.pop_back();
    if (!node) return false;
    // The right side is pushed first so that the left one is popped first, which keeps the parts
    // in written order: (a && b) && c gives a, b, c. An && with another number of arguments stays
    // whole as one part.
    if (node->type() == kExprAnd && node->arguments().size() == 2) {
      stack.push_back(node->arguments()[1]);
      stack.push_back(node->arguments()[0]);
      continue;
    }
    std::vector<const QVXTree*> walk{node.get()};
    while (!walk.empty()) {
      const QVXTree* n = walk.back();
      walk.pop_back();
      const QVXTreeTypeName& type = n->type();
      // One such node anywhere below a part rejects the whole split. Parts found earlier may
      // already be in the output list, so a caller must ignore it after false.
      if (type == kExprExists || type == kExprNotExists || type == kExprRand || type == kExprBNode ||
          type == kExprNow || type == kExprUUID || type == kExprStrUUID || type == kExprFunction)
        return false;
      for (const auto& argument : n->arguments())
        if (argument) walk.push_back(argument.get());
      if (n->treeValue()) walk.push_back(n->treeValue().get());
    }
    parts.push_back(node);
  }
  return true;
}

}  // namespace

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateFilter(const QVXTree& plan, BRVModel& model) {
  // Over joined quad patterns in the memory store, each part of the filter drops rows as
  // soon as they bind its variables.
  QVXJoinTreeConditions conditions;
  const QVXTreePtr& child = childOf(plan, 0);
  // A failed split or a join tree that gives no rows object falls through to the plain path below,
  // which tests the undivided filter.
  if (child && (child->type() == kPlanHashJoin || child->type() == kPlanNLjoin) &&
      splitConditions(plan.treeValue(), conditions.conditions)) {
    conditions.test = [&](const QVXTreePtr& condition, const BRVQueryBindings& row) {
      return expressionIsTrue(condition, row, model);
    };
    if (auto rows = qvxEvaluateQuadJoinTree(*child, model, &conditions)) {
      QVXRows kept;
      for (BRVQueryBindings& row : *rows) {
        bool pass = true;
        // Parts the join has already tested are marked as applied; only the others are tested
        // here, stopping at the first that fails.
        for (size_t c = 0; c < conditions.conditions.size() && pass; ++c)
          if (!conditions.applied[c]) pass = expressionIsTrue(conditions.conditions[c], row, model);
        if (pass) kept.push_back(std::move(row));
      }
      return enumeratorWithRows(std::move(kept));
    }
  }
  QVXRows rows = rowsOfPlan(child, model);
  QVXRows kept;
  for (BRVQueryBindings& row : rows)
    if (expressionIsTrue(plan.treeValue(), row, model)) kept.push_back(std::move(row));
  return enumeratorWithRows(std::move(kept));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateExtend(const QVXTree& plan, BRVModel& model) {
  const QVXTree* list = plan.treeValue().get();
  const BRVTerm* variable = list ? variableOfNode(list->argument(1)) : nullptr;
  if (!variable) return enumeratorWithRows({});
  // A variable was found at index 1, so index 0 is sure to exist.
  const QVXTreePtr& expression = list->arguments()[0];
  QVXRows rows = rowsOfPlan(childOf(plan, 0), model);
  QVXRows output;
  output.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    BRVQueryBindings& row = rows[i];
    BRVTermPtr value = evaluateExpression(expression, row, model, i);
    // An expression without a value does not remove the row; it passes through with the variable
    // left as it was.
    if (!value) {
      output.push_back(std::move(row));
      continue;
    }
    // A variable that is already bound is never overwritten. With x bound to a term, the row stays
    // if the new value is an equal term and is dropped otherwise.
    BRVTermPtr bound = row.objectForKey(variable->value());
    if (!bound) output.push_back(row.settingObject(variable->value(), value));
    else if (bound->isEqualTerm(*value)) output.push_back(std::move(row));
  }
  return enumeratorWithRows(std::move(output));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateSlice(const QVXTree& plan, BRVModel& model) {
  QVXQueryResultEnumerator child = _evaluateQueryPlan(childOf(plan, 0), model);
  int64_t offset = integerOfNode(childOf(plan, 1), 0);
  int64_t limit = integerOfNode(childOf(plan, 2), -1);
  // A failed child stays a failure only when there is no limit; with a limit, even 0, the answer
  // is an empty result.
  if (!child) return limit < 0 ? nullptr : enumeratorWithRows({});
  QVXRows rows = rowsFromEnumerator(std::move(child));
  // Both bounds are clamped to the row count, and start never passes end. Ten rows with offset 8
  // and limit 5 give start 8 and end 10, so two rows. A negative offset counts as 0 and a negative
  // limit as none.
  size_t start = offset > 0 ? std::min(rows.size(), static_cast<size_t>(offset)) : 0;
  size_t end = limit < 0 ? rows.size() : std::min(rows.size(), start + static_cast<size_t>(limit));
  if (start == 0 && end == rows.size()) return enumeratorWithRows(std::move(rows));
  return enumeratorWithRows(QVXRows(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(start)),
                                    std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end))));
}
