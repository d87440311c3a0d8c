#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <unordered_map>

#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"
#include "Platform/Numbers.h"
#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"

namespace {

const char* const kXSDInteger = "http://www.w3.org/2001/XMLSchema#integer";

// Terms each once, in the order first seen.
using TermList = tsl::ordered_set<BRVTermPtr, BRVTermHash, BRVTermEqual>;

// One group condition: what is evaluated and the key name its value goes under. A condition
// that is an expression without AS gets a name no query can write, and stays out of the rows.
struct GroupCondition {
  QVXTreePtr expression;
  std::string name;
  bool hidden = false;
};

std::vector<GroupCondition> groupConditions(const QVXTree& list) {
  std::vector<GroupCondition> conditions;
  for (const QVXTreePtr& condition : list.arguments()) {
    if (!condition) continue;
    if (condition->type() == kAlgebraExtend) {
      const QVXTree* pair = condition->treeValue().get();
      const QVXTree* target = pair ? pair->argument(1) : nullptr;
      const BRVTermPtr* variable = target ? target->value().term() : nullptr;
      if (pair && pair->argument(0) && variable && *variable && (*variable)->isVariable()) {
        conditions.push_back({pair->arguments()[0], (*variable)->value()});
        continue;
      }
    } else if (condition->type() == kTreeNode) {
      const BRVTermPtr* variable = condition->value().term();
      if (variable && *variable && (*variable)->isVariable()) {
        conditions.push_back({condition, (*variable)->value()});
        continue;
      }
    }
    conditions.push_back({condition, stringWithFormat(".group%lu", conditions.size()), true});
  }
  return conditions;
}

bool distinctFlag(const QVXTree& aggregate) {
  const QVXTreeValue& value = aggregate.value();
  if (const int64_t* flag = value.integer()) return *flag == 1;
  if (const QVXValueList* list = value.list(); list && !list->empty())
    if (const int64_t* flag = list->front().integer()) return *flag == 1;
  return false;
}

}  // namespace

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateGroupPlan(const QVXTree& plan, BRVModel& model) {
  const QVXTree* lists = plan.treeValue().get();
  const QVXTree* conditionList = lists ? lists->argument(0) : nullptr;
  const QVXTree* aggregateList = lists ? lists->argument(1) : nullptr;
  if (!conditionList || !aggregateList || plan.arguments().size() != 1) {
    logFormat("Malformed group plan %@", plan);
    return nullptr;
  }

  // Each distinct aggregate expression is computed once per group, for every variable that
  // receives it.
  struct Aggregate {
    QVXTreePtr expression;
    std::vector<std::string> names;
  };
  std::vector<Aggregate> aggregates;
  std::unordered_map<QVXTreePtr, size_t, QVXTreeHash, QVXTreeEqual> aggregateIndex;
  for (const QVXTreePtr& entry : aggregateList->arguments()) {
    const BRVTermPtr* variable = entry ? entry->value().term() : nullptr;
    if (!variable || !*variable || !entry->argument(0)) {
      logFormat("Malformed aggregate %@", entry);
      return nullptr;
    }
    auto [it, added] = aggregateIndex.try_emplace(entry->arguments()[0], aggregates.size());
    if (added) aggregates.push_back({entry->arguments()[0], {}});
    aggregates[it->second].names.push_back((*variable)->value());
  }

  const std::vector<GroupCondition> conditions = groupConditions(*conditionList);
  tsl::ordered_map<BRVQueryBindings, QVXRows, BRVQueryBindingsHash> groups;
  for (BRVQueryBindings& row : rowsOfPlan(plan.arguments()[0], model)) {
    std::vector<BRVQueryBindings::Entry> key;
    key.reserve(conditions.size());
    for (const GroupCondition& condition : conditions)
      if (BRVTermPtr value = evaluateExpression(condition.expression, row, model))
        key.emplace_back(condition.name, std::move(value));
    groups[BRVQueryBindings(std::move(key))].push_back(std::move(row));
  }
  // Without GROUP BY the whole input is one group, even when it is empty; with GROUP BY an
  // empty input has no group.
  if (groups.empty() && conditions.empty()) groups[BRVQueryBindings()];

  QVXRows output;
  output.reserve(groups.size());
  for (const auto& [key, rows] : groups) {
    std::vector<BRVQueryBindings::Entry> entries;
    for (const BRVQueryBindings::Entry& entry : key) {
      bool hidden = false;
      for (const GroupCondition& condition : conditions)
        if (condition.hidden && condition.name == entry.first) hidden = true;
      if (!hidden) entries.push_back(entry);
    }
    for (const Aggregate& aggregate : aggregates) {
      BRVTermPtr value = valueOfAggregate(aggregate.expression, rows, model);
      if (!value) continue;
      for (const std::string& name : aggregate.names) entries.emplace_back(name, value);
    }
    output.push_back(BRVQueryBindings(std::move(entries)));
  }
  return enumeratorWithRows(std::move(output));
}

BRVTermPtr QVXSimpleQueryEngine::valueOfAggregate(const QVXTreePtr& aggregate, const QVXRows& results,
                                                  BRVModel& model) {
  if (!aggregate) return nullptr;
  const QVXTreeTypeName& type = aggregate->type();
  const bool distinct = distinctFlag(*aggregate);
  const QVXTreePtr argument = aggregate->arguments().empty() ? nullptr : aggregate->arguments()[0];

  if (type.isIdenticalTo(kExprCount) && !argument) {
    if (!distinct) return BRVLiteral::integerLiteralWithValue(static_cast<int64_t>(results.size()));
    // Rows are told apart by the query's own variables: the engine's (path joints, blank
    // nodes of the pattern) are not part of the solutions.
    tsl::ordered_set<BRVQueryBindings, BRVQueryBindingsHash> rows;
    for (const BRVQueryBindings& row : results) {
      std::vector<BRVQueryBindings::Entry> entries;
      for (const BRVQueryBindings::Entry& entry : row)
        if (!entry.first.starts_with('.')) entries.push_back(entry);
      rows.insert(BRVQueryBindings(std::move(entries)));
    }
    return BRVLiteral::integerLiteralWithValue(static_cast<int64_t>(rows.size()));
  }

  // The values of the argument for the rows, in row order; `missing` tells whether a row
  // gave no value (unbound or an error).
  bool missing = false;
  auto values = [&](bool onlyFirst) {
    std::vector<BRVTermPtr> list;
    TermList seen;
    for (const BRVQueryBindings& row : results) {
      BRVTermPtr value = evaluateExpression(argument, row, model);
      if (!value) {
        missing = true;
      } else if (!distinct || seen.insert(value).second) {
        list.push_back(std::move(value));
      }
      if (onlyFirst) break;
    }
    return list;
  };

  if (type.isIdenticalTo(kExprCount)) {
    return BRVLiteral::integerLiteralWithValue(static_cast<int64_t>(values(false).size()));
  }
  if (type.isIdenticalTo(kExprSum) || type.isIdenticalTo(kExprAvg)) {
    std::vector<BRVTermPtr> list = values(false);
    // A value that is missing or not a number leaves the aggregate without value.
    if (missing) return nullptr;
    std::shared_ptr<QVXExpressionEvaluationContext> context = evalctx();
    if (!context) return nullptr;
    BRVTermPtr sum = BRVLiteral::integerLiteralWithValue(0);
    for (const BRVTermPtr& value : list) {
      sum = context->evaluateNumericExpressionOfType(kExprPlus, sum, value);
      if (!sum) return nullptr;
    }
    if (type.isIdenticalTo(kExprSum) || list.empty()) return sum;
    BRVTermPtr count = BRVLiteral::initWithValueDatatype(formatInteger(static_cast<int64_t>(list.size())), kXSDInteger);
    return context->evaluateNumericExpressionOfType(kExprDiv, sum, count);
  }
  if (type.isIdenticalTo(kExprMin) || type.isIdenticalTo(kExprMax)) {
    const bool minimum = type.isIdenticalTo(kExprMin);
    BRVTermPtr best;
    for (BRVTermPtr& value : values(false)) {
      if (!best) {
        best = std::move(value);
        continue;
      }
      // Numbers that the comparison operators find equal (a decimal and the double it
      // promotes to) keep the earlier one.
      if (value->isValueEqual(best.get())) continue;
      const int64_t order = value->compare(best.get());
      if (minimum ? order < 0 : order > 0) best = std::move(value);
    }
    return best;
  }
  if (type.isIdenticalTo(kExprSample)) {
    std::vector<BRVTermPtr> first = values(true);
    return first.empty() ? nullptr : first.front();
  }
  if (type.isIdenticalTo(kExprGroupConcat)) {
    std::string separator = " ";
    if (const QVXValueList* list = aggregate->value().list(); list && list->size() > 1)
      if (const std::string* text = (*list)[1].string()) separator = *text;
    std::string joined;
    bool first = true;
    for (const BRVTermPtr& value : values(false)) {
      if (!first) joined += separator;
      joined += value->value();
      first = false;
    }
    return BRVLiteral::initWithValue(std::move(joined));
  }
  logFormat("Cannot compute aggregate %@", type.description());
  return nullptr;
}
