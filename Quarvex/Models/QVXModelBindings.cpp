/*
 * Blanks the variable positions of a pattern, has the caller's enumeration match it, and reads the
 * values back from each matched quad by position.
 */
#include "Quarvex/Models/QVXModelBindings.h"

bool QVXModelBindings::enumerate(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                 const BRVTermPtr& object, const BRVTermPtr& graph,
                                 const BRVBindingsBlock& block, const QuadEnumeration& quads) {
  // The indexes must agree with quad->position: 0 subject, 1 predicate, 2 object, 3 graph.
  BRVTermPtr pattern[4] = {subject, predicate, object, graph};
  // Position and variable name, in position order.
  std::vector<std::pair<size_t, std::string>> variables;
  for (size_t i = 0; i < 4; ++i) {
    if (pattern[i] && pattern[i]->isVariable()) {
      variables.emplace_back(i, pattern[i]->value());
      pattern[i] = nullptr;
    }
  }
  return quads(pattern, [&](const BRVQuadPtr& quad) {
    std::vector<BRVQueryBindings::Entry> entries;
    entries.reserve(variables.size());
    for (const auto& [position, name] : variables) {
      const BRVTermPtr& term = quad->position(position);
      bool seen = false;
      for (const auto& entry : entries) {
        if (entry.first != name) continue;
        // For ?x p ?x, the quad a p b binds x to a, then meets b at position 2 and gives no row.
        // The return leaves only this callback, so the enumeration goes on.
        if (!entry.second->isEqualTerm(*term)) return;
        seen = true;
      }
      if (!seen) entries.emplace_back(name, term);
    }
    block(BRVQueryBindings(std::move(entries)));
  });
}
