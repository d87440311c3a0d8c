/*
 * Turns the one-step connections of a path into a numbered graph and answers reachability by
 * breadth-first search. addStep numbers both terms through nodeFor and stores the edge in each
 * direction, so a backward search costs the same as a forward one. Searches share marks_ and
 * search_ even though they are const, so two of them must not run at once on one object.
 */
#include "Quarvex/QueryEngines/QVXPathReachability.h"

#include <algorithm>

uint32_t QVXPathReachability::nodeFor(const BRVTermPtr& term) {
  // The next free number is the size of terms_, so the four vectors below must grow together for a
  // node number to index them all.
  auto [it, added] = index_.try_emplace(term, static_cast<uint32_t>(terms_.size()));
  if (added) {
    terms_.push_back(term);
    forward_.emplace_back();
    backward_.emplace_back();
    marks_.push_back(0);
  }
  return it->second;
}

void QVXPathReachability::addStep(const BRVTermPtr& from, const BRVTermPtr& to) {
  if (!from || !to) return;
  const uint32_t a = nodeFor(from);
  const uint32_t b = nodeFor(to);
  // From node 1 to node 2 the key is 4294967298. Stopping at a known key keeps repeats out of both
  // edge lists.
  if (!steps_.insert(static_cast<uint64_t>(a) << 32 | b).second) return;
  forward_[a].push_back(b);
  backward_[b].push_back(a);
}

uint32_t QVXPathReachability::nodeOfTerm(const BRVTermPtr& term) const {
  if (!term) return kNoNode;
  auto it = index_.find(term);
  return it == index_.end() ? kNoNode : it->second;
}

std::vector<uint32_t> QVXPathReachability::reachableFrom(uint32_t start, bool backward, bool oneStepOnly,
                                                         uint32_t stopAt) const {
  std::vector<uint32_t> found;
  // This also catches kNoNode, so a failed nodeOfTerm lookup can be passed straight in.
  if (start >= terms_.size()) return found;
  const auto& edges = backward ? backward_ : forward_;
  if (++search_ == 0) {
    // The numbers wrapped around: old marks could pass for new ones.
    std::fill(marks_.begin(), marks_.end(), 0);
    search_ = 1;
  }
  // `found` is the queue: the start itself is only in it when a walk comes back to it.
  for (uint32_t next : edges[start]) {
    // The start is left unmarked: with 0 -> 1 and 1 -> 0, a search from 0 finds 1 and then 0.
    if (marks_[next] == search_) continue;
    marks_[next] = search_;
    found.push_back(next);
    if (next == stopAt) return found;
  }
  if (oneStepOnly) return found;
  // The size is read anew each round because the loop body appends to the queue.
  for (size_t head = 0; head < found.size(); ++head) {
    for (uint32_t next : edges[found[head]]) {
      if (marks_[next] == search_) continue;
      marks_[next] = search_;
      found.push_back(next);
      if (next == stopAt) return found;
    }
  }
  return found;
}
