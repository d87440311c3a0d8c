#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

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
  };

  // The entry of an EXISTS node, made at its first use.
  Pattern& patternOf(const QVXTree& existsNode);

 private:
  std::unordered_map<const QVXTree*, Pattern> patterns_;
};
