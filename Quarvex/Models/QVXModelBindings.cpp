#include "Quarvex/Models/QVXModelBindings.h"

QVXModelBindings::QVXModelBindings(BRVTermPtr& subject, BRVTermPtr& predicate, BRVTermPtr& object,
                                   BRVTermPtr& graph) {
  BRVTermPtr* terms[] = {&subject, &predicate, &object, &graph};
  for (size_t i = 0; i < 4; ++i) {
    BRVTermPtr& term = *terms[i];
    if (term && term->isVariable()) {
      variables_.emplace_back(i, term->value());
      term = nullptr;
    }
  }
}

void QVXModelBindings::report(const BRVQuad& quad, const BRVBindingsBlock& block) const {
  std::vector<BRVQueryBindings::Entry> entries;
  entries.reserve(variables_.size());
  for (const auto& [position, name] : variables_) {
    const BRVTermPtr& term = quad.position(position);
    bool seen = false;
    for (const auto& entry : entries) {
      if (entry.first != name) continue;
      if (!entry.second->isEqualTerm(*term)) return;
      seen = true;
    }
    if (!seen) entries.emplace_back(name, term);
  }
  block(BRVQueryBindings(std::move(entries)));
}
