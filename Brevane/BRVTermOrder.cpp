#include "Brevane/BRVTermOrder.h"

#include "Platform/Format.h"

namespace {

// Position of each kind in the order: blank 0, IRI 1, literal 2.
int rank(BRVTermType type) {
  switch (type) {
    case BRVTermTypeBlank: return 0;
    case BRVTermTypeIRI: return 1;
    case BRVTermTypeLiteral: return 2;
    case BRVTermTypeVariable: return 3;
  }
  return 3;
}

}  // namespace

int64_t compareTermKinds(const BRVTerm& receiver, const BRVTerm* other) {
  if (!other) return 1;
  BRVTermType mine = receiver.termType();
  BRVTermType theirs = other->termType();
  if (mine == BRVTermTypeVariable || theirs == BRVTermTypeVariable) {
    if (mine == theirs) {
      logFormat("comparing values: %@ %@", receiver, *other);
      return compareStrings(receiver.value(), other->value());
    }
    logFormat("not the same type: %@ %@", receiver, *other);
    return -1;
  }
  if (mine != theirs) return rank(mine) < rank(theirs) ? -1 : 1;
  return compareStrings(receiver.value(), other->value());
}
