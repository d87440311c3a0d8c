#include "Brevane/BRVTerm.h"

#include <functional>
#include <mutex>

BRVTerm::BRVTerm(std::string value)
    : value_(std::move(value)), hash_(std::hash<std::string>{}(value_)) {}

BRVTerm::BRVTerm(const BRVTerm& other) : BRVRewriteable(other), value_(other.value_), hash_(other.hash_) {
  // A copy keeps a printed form that is already there instead of building it again.
  if (other.described_.load(std::memory_order_acquire)) {
    description_ = other.description_;
    described_.store(true, std::memory_order_release);
  }
}

void BRVTerm::describe() const {
  // Taken once per term at most, so one lock for all terms costs nothing that matters.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (described_.load(std::memory_order_relaxed)) return;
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
  return reverse ? -result : result;
}

bool BRVTerm::effectiveBooleanValueWithError(Error*) const { return false; }

BRVObjectPtr BRVTerm::copyReplacingValues(const BRVReplacementMap& replacements) const {
  if (const BRVObjectPtr* replacement = replacements.find(*this)) return *replacement;
  return copy();
}

BRVObjectPtr BRVTerm::copyWithCanonicalization() const { return copy(); }
