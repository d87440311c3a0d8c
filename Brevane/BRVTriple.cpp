/*
 * Builds shared const triples and derives new ones from them by replacing, canonicalizing or
 * copying terms. Derived triples go back through initWithSubject, so the null check on the subject
 * covers them too and a derivation can itself return null.
 */
#include "Brevane/BRVTriple.h"

#include "Platform/Log.h"

BRVTriple::BRVTriple(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object)
    : BRVStatement(std::move(subject), std::move(predicate), std::move(object)) {}

BRVTriplePtr BRVTriple::initWithSubject(BRVTermPtr subject, BRVTermPtr predicate,
                                        BRVTermPtr object) {
  // Only the subject is tested; a null predicate or object is passed on, and allValues later
  // leaves it out.
  if (!subject) {
    logMessage("triple with nil subject");
    return nullptr;
  }
  return std::make_shared<const BRVTriple>(std::move(subject), std::move(predicate),
                                           std::move(object));
}

BRVTriplePtr BRVTriple::tripleFromQuad(const BRVStatement& quad) {
  return initWithSubject(quad.subject(), quad.predicate(), quad.object());
}

std::vector<BRVTermPtr> BRVTriple::allValues() const {
  std::vector<BRVTermPtr> values;
  values.reserve(3);
  for (const BRVTermPtr* term : {&subject(), &predicate(), &object()})
    if (*term) values.push_back(*term);
  return values;
}

bool BRVTriple::isEqual(const BRVObject& other) const {
  if (&other == this) return true;
  auto* triple = dynamic_cast<const BRVTriple*>(&other);
  // The class is final, so the cast fails for every other kind of statement, even one with the
  // same three terms.
  return triple && samePositions(*triple, 3);
}

BRVObjectPtr BRVTriple::copyReplacingValues(const BRVReplacementMap& replacements) const {
  if (!replacements.empty()) {
    // A replacement for the whole triple wins, and its own terms are not replaced again.
    if (const BRVObjectPtr* replacement = replacements.find(*this)) return *replacement;
  }
  return initWithSubject(replaced(subject(), replacements), replaced(predicate(), replacements),
                         replaced(object(), replacements));
}

BRVObjectPtr BRVTriple::copyWithCanonicalization() const {
  return initWithSubject(canonical(subject()), canonical(predicate()), canonical(object()));
}

BRVTriplePtr BRVTriple::copy() const { return initWithSubject(subject(), predicate(), object()); }
