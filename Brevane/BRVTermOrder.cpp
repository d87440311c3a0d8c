/*
 * Orders terms of different kinds by a fixed rank and terms of one kind by value. Variables are
 * dealt with before the rank is consulted, and their comparisons with another term are logged.
 */
#include "Brevane/BRVTermOrder.h"

#include "Brevane/IRI.h"
#include "Platform/Format.h"
#include "Platform/Text.h"

namespace {

// Position of each kind in the order: blank 0, IRI 1, literal 2.
int rank(BRVTermType type) {
  switch (type) {
    case BRVTermTypeBlank: return 0;
    case BRVTermTypeIRI: return 1;
    case BRVTermTypeLiteral: return 2;
    case BRVTermTypeVariable: return 3;
  }
  // Reached only by a value outside the enum, which is then placed with the variables.
  return 3;
}

// Log lines never show the password of an IRI's user information.
std::string logged(const BRVTerm& term) {
  return quotedPrefix(term.isIRI() ? IRI::maskingPassword(term.description()) : term.description());
}

}  // namespace

int64_t compareTermKinds(const BRVTerm& receiver, const BRVTerm* other) {
  if (!other) return 1;
  BRVTermType mine = receiver.termType();
  BRVTermType theirs = other->termType();
  if (mine == BRVTermTypeVariable || theirs == BRVTermTypeVariable) {
    if (mine == theirs) {
      logFormat("comparing values: %@ %@", logged(receiver), logged(*other));
      return compareStrings(receiver.value(), other->value());
    }
    logFormat("not the same type: %@ %@", logged(receiver), logged(*other));
    return -1;
  }
  // A blank node against a literal compares 0 with 2 and gives -1; swapped, it gives 1.
  if (mine != theirs) return rank(mine) < rank(theirs) ? -1 : 1;
  return compareStrings(receiver.value(), other->value());
}
