#include "Brevane/BRVTerm.h"

#include <functional>

BRVTerm::BRVTerm(std::string value, std::string description)
    : value_(std::move(value)),
      description_(std::move(description)),
      hash_(std::hash<std::string>{}(value_)) {}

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
  return reverse ? -result : result;
}

bool BRVTerm::effectiveBooleanValueWithError(Error*) const { return false; }

BRVObjectPtr BRVTerm::copyReplacingValues(const BRVReplacementMap& replacements) const {
  if (const BRVObjectPtr* replacement = replacements.find(*this)) return *replacement;
  return copy();
}

BRVObjectPtr BRVTerm::copyWithCanonicalization() const { return copy(); }
