/*
 * Builds and copies statements that carry a fourth term, the graph, beside the three positions the
 * base class keeps. The factories and the copying methods end in initWithSubject, which makes a
 * new shared const object and leaves the source as it was; only a replacement for the whole quad
 * bypasses it.
 */
#include "Brevane/BRVQuad.h"

BRVQuad::BRVQuad(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object, BRVTermPtr graph)
    : BRVStatement(std::move(subject), std::move(predicate), std::move(object)),
      graph_(std::move(graph)) {}

BRVQuadPtr BRVQuad::initWithSubject(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object,
                                    BRVTermPtr graph) {
  return std::make_shared<const BRVQuad>(std::move(subject), std::move(predicate),
                                         std::move(object), std::move(graph));
}

BRVQuadPtr BRVQuad::quadFromTriple(const BRVStatement& triple, BRVTermPtr graph) {
  return initWithSubject(triple.subject(), triple.predicate(), triple.object(), std::move(graph));
}

std::vector<BRVTermPtr> BRVQuad::allValues() const {
  std::vector<BRVTermPtr> values;
  values.reserve(4);
  // Null positions are skipped, so the result may hold fewer than four terms and an index into it
  // does not tell the position.
  for (const BRVTermPtr* term : {&subject(), &predicate(), &object(), &graph_})
    if (*term) values.push_back(*term);
  return values;
}

bool BRVQuad::isEqual(const BRVObject& other) const {
  if (&other == this) return true;
  // A plain statement fails the cast, so it is unequal even when its three terms match.
  auto* quad = dynamic_cast<const BRVQuad*>(&other);
  return quad && samePositions(*quad, 4);
}

BRVObjectPtr BRVQuad::copyReplacingValues(const BRVReplacementMap& replacements) const {
  if (!replacements.empty()) {
    // A replacement for the quad itself wins over replacements for its terms, and is returned as
    // it is.
    if (const BRVObjectPtr* replacement = replacements.find(*this)) return *replacement;
  }
  return initWithSubject(replaced(subject(), replacements), replaced(predicate(), replacements),
                         replaced(object(), replacements), replaced(graph_, replacements));
}

BRVObjectPtr BRVQuad::copyWithCanonicalization() const {
  return initWithSubject(canonical(subject()), canonical(predicate()), canonical(object()),
                         canonical(graph_));
}

BRVQuadPtr BRVQuad::copy() const {
  return initWithSubject(subject(), predicate(), object(), graph_);
}
