#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Brevane/BRVQueryBindings.h"

#include "Brevane/BRVModel.h"
#include "Brevane/BRVTerm.h"
#include "Quarvex/Trees/QVXTree.h"

// The answers of EXISTS patterns, remembered per binding of the variables that a pattern
// shares with the row, for one evaluation and those nested in it.
struct QVXExistsCache {
  struct Key {
    const BRVModel* model = nullptr;
    std::vector<BRVTermPtr> values;  // per variable of the pattern; null when unbound
    bool operator==(const Key& other) const;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  struct Pattern {
    QVXTreePtr node;                     // keeps the EXISTS node (and so its address) alive
    std::vector<BRVTermPtr> variables;   // the variables that occur in the plan
    bool memoisable = true;              // no SERVICE, RAND, NOW, UUID, BNODE, extension call
    std::unordered_map<Key, bool, KeyHash> answers;

    // A pattern made only of quad patterns, joins, unions and filters over variables that
    // its own quads bind has a solution under a row's substitution exactly when one of its
    // solutions agrees with the row: after a few substituted evaluations it is evaluated
    // once without substitution and looked up from then on.
    bool decorrelatable = false;
    uint32_t substitutedEvaluations = 0;
    std::chrono::steady_clock::duration substitutedTime{};
    const BRVModel* solutionsModel = nullptr;
    std::optional<std::vector<BRVQueryBindings>> solutions;
    // Per set of bound pattern variables (a bit per variable): the solutions' values of
    // those variables; none when a solution leaves one of them unbound.
    std::unordered_map<uint64_t, std::optional<std::unordered_set<Key, KeyHash>>> indexes;

    void noteSubstitutedEvaluation(std::chrono::steady_clock::duration time) {
      ++substitutedEvaluations;
      substitutedTime += time;
    }
    // Whether the substituted evaluations so far have cost enough that one whole evaluation
    // is the better bet: a number of them, or a few that took long (each scanning much).
    bool shouldLookUp() const {
      return substitutedEvaluations >= kSubstitutedEvaluationsBeforeLookup ||
             (substitutedEvaluations >= 2 && substitutedTime >= std::chrono::milliseconds(1));
    }
  };

  static constexpr uint32_t kSubstitutedEvaluationsBeforeLookup = 16;

  // The entry of an EXISTS node, made at its first use.
  Pattern& patternOf(const QVXTree& existsNode);

 private:
  std::unordered_map<const QVXTree*, Pattern> patterns_;
};
