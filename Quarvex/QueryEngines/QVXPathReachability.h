#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Brevane/BRVTerm.h"

// The one-step connections of a path as a graph over numbered nodes, and breadth-first
// searches over it. Repeated paths are answered from here: each search visits a node once,
// so the work grows with the connections, never with the number of walks.
class QVXPathReachability {
 public:
  static constexpr uint32_t kNoNode = UINT32_MAX;

  // Adds the connection from -> to; a connection already known is kept once.
  void addStep(const BRVTermPtr& from, const BRVTermPtr& to);

  size_t nodeCount() const { return terms_.size(); }
  const BRVTermPtr& term(uint32_t node) const { return terms_[node]; }
  // The node of a term (term equality), or kNoNode when no connection touches it.
  uint32_t nodeOfTerm(const BRVTermPtr& term) const;
  // Whether the node has a connection going out of it.
  bool hasSteps(uint32_t node) const { return !forward_[node].empty(); }

  // The nodes reached from `start` in one or more steps, each once, in the order found;
  // `oneStepOnly` stops after the first step. Backward searches follow the connections
  // against their direction. `stopAt` ends the search as soon as that node is reached.
  std::vector<uint32_t> reachableFrom(uint32_t start, bool backward, bool oneStepOnly,
                                      uint32_t stopAt = kNoNode) const;

 private:
  uint32_t nodeFor(const BRVTermPtr& term);

  std::vector<BRVTermPtr> terms_;
  std::unordered_map<BRVTermPtr, uint32_t, BRVTermHash, BRVTermEqual> index_;
  std::vector<std::vector<uint32_t>> forward_;
  std::vector<std::vector<uint32_t>> backward_;
  // Known connections, from << 32 | to.
  std::unordered_set<uint64_t> steps_;
  // Marks of the searches: a node is seen in the current search when its mark equals the
  // search's number, so no search clears the marks of the one before.
  mutable std::vector<uint32_t> marks_;
  mutable uint32_t search_ = 0;
};
