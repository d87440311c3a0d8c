/*
 * Holds the behaviour that the kinds of term have in common: hash, printed form, equality,
 * ordering and default rewriting. The hash is taken from the value at construction, while the
 * printed form waits for the first description(), which reaches the class's makeDescription()
 * through describe(). compareTermsTotally() starts from the virtual compare() and breaks its ties.
 */
#include "Brevane/BRVTerm.h"

#include <functional>
#include <mutex>

#include "Brevane/BRVTermValues.h"
#include "Platform/Error.h"

// hash_ reads the member, not the moved-from parameter, so value_ must stay declared before it. An
// IRI and a variable with the same text share a hash; equality separates them by kind.
BRVTerm::BRVTerm(std::string value)
    : value_(std::move(value)), hash_(std::hash<std::string>{}(value_)) {}

BRVTerm::BRVTerm(const BRVTerm& other) : BRVRewriteable(other), value_(other.value_), hash_(other.hash_) {
  // A copy keeps a printed form that is already there instead of building it again.
  if (other.described_.load(std::memory_order_acquire)) {
    description_ = other.description_;
    described_.store(true, std::memory_order_release);
  }
}

namespace {

bool needsEscape(unsigned char c) {
  switch (c) {
    case '<': case '>': case '"': case '{': case '}': case '|': case '^': case '`': case '\\':
      return true;
    default:
      // The unsigned type matters: as negative chars, UTF-8 bytes from 0x80 up would pass this
      // test.
      return c <= 0x20;
  }
}

}  // namespace

void appendEscapedPrintedPart(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!needsEscape(c)) continue;
    out.append(text.substr(start, i - start));
    out += "\\u00";
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
    start = i + 1;
  }
  out.append(text.substr(start));
}

void BRVTerm::describe() const {
  // Taken once per term at most, so one lock for all terms costs nothing that matters.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (described_.load(std::memory_order_relaxed)) return;
  // Runs under the lock shared by all terms, so an implementation must not call description() on a
  // term not yet described.
  description_ = makeDescription();
  described_.store(true, std::memory_order_release);
}

bool BRVTerm::isEqual(const BRVObject& other) const {
  auto* term = dynamic_cast<const BRVTerm*>(&other);
  return term && isEqualTerm(*term);
}

bool BRVTerm::isEqualTerm(const BRVTerm& other) const {
  return termType() == other.termType() && value_ == other.value_;
}

bool BRVTerm::isValueEqual(const BRVTerm* other) const { return other && isEqualTerm(*other); }

int64_t BRVTerm::compare(const BRVTerm* other, bool reverse) const {
  int64_t result = compare(other);
  // Reversal also turns the 1 for a null argument into -1.
  return reverse ? -result : result;
}

// IRIs, blank nodes and variables have no effective boolean value.
bool BRVTerm::effectiveBooleanValueWithError(Error* error) const {
  Error::set(error, kBRVEBVErrorDomain, 1, "EBV TypeError");
  return false;
}

int64_t compareTermsTotally(const BRVTerm* a, const BRVTerm* b) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  if (a == b) return 0;
  if (int64_t order = a->compare(b)) return order;
  if (a->termType() != b->termType()) return a->termType() < b->termType() ? -1 : 1;
  // For "01" and "1" as xsd:integer, compare() gives 0 and the kinds match, so "01" comes first
  // here because '0' is below '1'.
  if (int c = a->value().compare(b->value())) return c < 0 ? -1 : 1;
  auto compareOptional = [](const std::string* x, const std::string* y) -> int64_t {
    // A missing tag or datatype sorts before a present one.
    if (!x || !y) return x == y ? 0 : x ? 1 : -1;
    int c = x->compare(*y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  if (int64_t order = compareOptional(a->language(), b->language())) return order;
  return compareOptional(a->datatype(), b->datatype());
}

BRVObjectPtr BRVTerm::copyReplacingValues(const BRVReplacementMap& replacements) const {
  if (const BRVObjectPtr* replacement = replacements.find(*this)) return *replacement;
  return copy();
}

BRVObjectPtr BRVTerm::copyWithCanonicalization() const { return copy(); }
