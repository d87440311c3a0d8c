// Hash join, nested-loop join and left join, MINUS.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXQuadPatternReader.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"

namespace {

const QVXTreePtr& childOf(const QVXTree& plan, size_t index) {
  static const QVXTreePtr none;
  return index < plan.arguments().size() ? plan.arguments()[index] : none;
}

using TermIndex = std::unordered_map<BRVTermPtr, std::vector<size_t>, BRVTermHash, BRVTermEqual>;

// Right rows by the term of one variable that every right row binds, so that a left row
// binding it meets only the rows that agree with it.
struct RightIndex {
  std::string variable;  // empty: no such variable, every pair is tried
  TermIndex rows;

  RightIndex(const QVXRows& right, const QVXRows& left) {
    if (right.empty()) return;
    std::vector<std::string> candidates;
    for (const auto& entry : right[0]) {
      bool everywhere = std::all_of(right.begin(), right.end(),
                                    [&](const BRVQueryBindings& row) { return row.contains(entry.first); });
      if (everywhere) candidates.push_back(entry.first);
    }
    if (candidates.empty()) return;
    variable = candidates[0];
    // Prefer one that the left rows bind too.
    if (!left.empty())
      for (const std::string& name : candidates)
        if (left[0].contains(name)) {
          variable = name;
          break;
        }
    rows.reserve(right.size());
    for (size_t i = 0; i < right.size(); ++i) rows[right[i].objectForKey(variable)].push_back(i);
  }

  // The right rows a left row may meet, in right order; null for all of them.
  const std::vector<size_t>* candidates(const BRVQueryBindings& leftRow, bool& none) const {
    none = false;
    if (variable.empty()) return nullptr;
    BRVTermPtr term = leftRow.objectForKey(variable);
    if (!term) return nullptr;
    auto it = rows.find(term);
    if (it == rows.end()) {
      none = true;
      return nullptr;
    }
    return &it->second;
  }
};

// Hash of the join variables' terms of a row that binds all of them.
size_t keyHash(const BRVQueryBindings& row, const std::vector<std::string>& names, bool& complete) {
  size_t h = 0x2545f4914f6cdd1dull;
  complete = true;
  for (const std::string& name : names) {
    BRVTermPtr term = row.objectForKey(name);
    if (!term) {
      complete = false;
      return 0;
    }
    h = qvxHashCombine(h, term->hash());
  }
  return h;
}

// Up to this many left rows, a right side that is a quad pattern over the memory store is
// read once per distinct binding of the left rows instead of in full.
constexpr size_t kIndexJoinLeftRows = 20000;

struct QuadIDsHash {
  size_t operator()(const QVXQuadIDs& ids) const {
    size_t h = 0;
    for (QVXTermID id : ids) h = qvxHashCombine(h, id);
    return h;
  }
};

// For each left row, the rows of the right quad pattern with the left row's values put in;
// none when the right side is not a quad pattern over the memory store or the left side is
// too large. Left rows that ask for the same pattern share one reading.
struct IndexJoin {
  std::vector<QVXRows> readings;
  std::vector<size_t> readingOfLeft;  // SIZE_MAX: nothing matches

  static std::optional<IndexJoin> make(const QVXTreePtr& right, const QVXRows& left, BRVModel& model) {
    if (!right || right->type() != kTreeQuad || left.size() > kIndexJoinLeftRows) return std::nullopt;
    const BRVStatementPtr* statement = right->value().statement();
    if (!statement || !*statement || !(*statement)->isQuad()) return std::nullopt;
    auto reader = QVXQuadPatternReader::readerForModel(model);
    if (!reader) return std::nullopt;
    const BRVQuad& quad = static_cast<const BRVQuad&>(**statement);
    IndexJoin join;
    join.readingOfLeft.reserve(left.size());
    std::unordered_map<QVXQuadIDs, size_t, QuadIDsHash> seen;
    for (const BRVQueryBindings& row : left) {
      QVXQuadIDs ids;
      if (!reader->patternIDs(quad, &row, ids)) {
        join.readingOfLeft.push_back(SIZE_MAX);
        continue;
      }
      auto [it, added] = seen.emplace(ids, join.readings.size());
      if (added) {
        join.readings.emplace_back();
        reader->appendRows(quad, &row, join.readings.back());
      }
      join.readingOfLeft.push_back(it->second);
    }
    return join;
  }

  const QVXRows* partners(size_t leftIndex) const {
    size_t reading = readingOfLeft[leftIndex];
    return reading == SIZE_MAX ? nullptr : &readings[reading];
  }
};

}  // namespace

QVXRows QVXSimpleQueryEngine::joinRows(const QVXRows& left, const QVXRows& right, bool leftJoin,
                                       const QVXTreePtr& filter, BRVModel& model) {
  QVXRows output;
  RightIndex index(right, left);
  auto tryPair = [&](const BRVQueryBindings& l, const BRVQueryBindings& r, bool& matched) {
    std::optional<BRVQueryBindings> joined = BRVQueryBindings::merge(l, r);
    if (!joined) return;
    if (filter && !expressionIsTrue(filter, *joined, model)) return;
    matched = true;
    output.push_back(std::move(*joined));
  };
  for (const BRVQueryBindings& l : left) {
    bool matched = false;
    bool none = false;
    if (const std::vector<size_t>* some = index.candidates(l, none)) {
      for (size_t i : *some) tryPair(l, right[i], matched);
    } else if (!none) {
      for (const BRVQueryBindings& r : right) tryPair(l, r, matched);
    }
    if (leftJoin && !matched) output.push_back(l);
  }
  return output;
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::joinResultsEnumerator(QVXQueryResultEnumerator left,
                                                                     const QVXRows& right, bool leftJoin,
                                                                     const QVXTreePtr& filter, BRVModel& model) {
  QVXRows leftRows = rowsFromEnumerator(std::move(left));
  return enumeratorWithRows(joinRows(leftRows, right, leftJoin, filter, model));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateNLJoin(const QVXTree& plan, BRVModel& model) {
  bool leftJoin = plan.type() == kPlanNLLeftJoin;
  if (!leftJoin)
    if (auto rows = qvxEvaluateQuadJoinTree(plan, model)) return enumeratorWithRows(std::move(*rows));
  QVXQueryResultEnumerator leftResults = _evaluateQueryPlan(childOf(plan, 0), model);
  QVXRows left = rowsFromEnumerator(std::move(leftResults));
  if (auto index = IndexJoin::make(childOf(plan, 1), left, model)) {
    // The same pairs as below, each left row meeting only the quads its values select.
    QVXRows output;
    for (size_t i = 0; i < left.size(); ++i) {
      bool matched = false;
      if (const QVXRows* partners = index->partners(i)) {
        for (const BRVQueryBindings& r : *partners) {
          std::optional<BRVQueryBindings> joined = BRVQueryBindings::merge(left[i], r);
          if (!joined) continue;
          if (plan.treeValue() && !expressionIsTrue(plan.treeValue(), *joined, model)) continue;
          matched = true;
          output.push_back(std::move(*joined));
        }
      }
      if (leftJoin && !matched) output.push_back(std::move(left[i]));
    }
    return enumeratorWithRows(std::move(output));
  }
  QVXRows right = rowsOfPlan(childOf(plan, 1), model);
  return enumeratorWithRows(joinRows(left, right, leftJoin, plan.treeValue(), model));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateHashJoin(const QVXTree& plan, BRVModel& model) {
  std::vector<std::string> names;
  if (const QVXTermSet* variables = plan.value().termSet())
    for (const BRVTermPtr& variable : *variables) names.push_back(variable->value());
  if (auto rows = qvxEvaluateQuadJoinTree(plan, model)) return enumeratorWithRows(std::move(*rows));
  QVXRows left = rowsOfPlan(childOf(plan, 0), model);
  if (auto index = IndexJoin::make(childOf(plan, 1), left, model)) {
    QVXRows output;
    for (size_t i = 0; i < left.size(); ++i)
      if (const QVXRows* partners = index->partners(i))
        for (const BRVQueryBindings& r : *partners)
          if (auto joined = BRVQueryBindings::merge(left[i], r)) output.push_back(std::move(*joined));
    return enumeratorWithRows(std::move(output));
  }
  QVXRows right = rowsOfPlan(childOf(plan, 1), model);

  // Right rows binding every join variable go into buckets; those that leave one unbound
  // are tried against every left row, as are left rows that leave one unbound.
  std::unordered_map<size_t, std::vector<size_t>> buckets;
  std::vector<size_t> partial;
  for (size_t i = 0; i < right.size(); ++i) {
    bool complete = false;
    size_t h = keyHash(right[i], names, complete);
    if (complete) buckets[h].push_back(i);
    else partial.push_back(i);
  }
  QVXRows output;
  auto tryPair = [&](const BRVQueryBindings& l, const BRVQueryBindings& r) {
    if (auto joined = BRVQueryBindings::merge(l, r)) output.push_back(std::move(*joined));
  };
  static const std::vector<size_t> noRows;
  for (const BRVQueryBindings& l : left) {
    bool complete = false;
    size_t h = keyHash(l, names, complete);
    if (!complete) {
      for (const BRVQueryBindings& r : right) tryPair(l, r);
      continue;
    }
    auto it = buckets.find(h);
    const std::vector<size_t>& full = it == buckets.end() ? noRows : it->second;
    // Both lists are in right order; walk them together to keep it.
    size_t a = 0, b = 0;
    while (a < full.size() || b < partial.size()) {
      if (b >= partial.size() || (a < full.size() && full[a] < partial[b])) tryPair(l, right[full[a++]]);
      else tryPair(l, right[partial[b++]]);
    }
  }
  return enumeratorWithRows(std::move(output));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateMinus(const QVXTree& plan, BRVModel& model) {
  QVXRows left = rowsOfPlan(childOf(plan, 0), model);
  QVXRows right = rowsOfPlan(childOf(plan, 1), model);
  RightIndex index(right, left);
  auto removes = [](const BRVQueryBindings& l, const BRVQueryBindings& r) {
    bool shares = false;
    for (const auto& entry : r)
      if (l.contains(entry.first)) {
        shares = true;
        break;
      }
    return shares && l.isCompatibleWith(r);
  };
  QVXRows kept;
  for (BRVQueryBindings& l : left) {
    bool none = false;
    bool drop = false;
    if (const std::vector<size_t>* some = index.candidates(l, none)) {
      for (size_t i : *some)
        if ((drop = removes(l, right[i]))) break;
    } else if (!none) {
      for (const BRVQueryBindings& r : right)
        if ((drop = removes(l, r))) break;
    }
    if (!drop) kept.push_back(std::move(l));
  }
  return enumeratorWithRows(std::move(kept));
}
