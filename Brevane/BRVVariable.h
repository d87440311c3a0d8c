#pragma once

#include "Brevane/BRVTerm.h"

// A query variable; the value is its name without "?" or "$".
class BRVVariable final : public BRVTerm {
 public:
  static std::shared_ptr<const BRVVariable> initWithValue(std::string name);
  explicit BRVVariable(std::string name);

  BRVTermType termType() const override { return BRVTermTypeVariable; }
  // Keeps compare(other, reverse) visible next to the override.
  using BRVTerm::compare;
  int64_t compare(const BRVTerm* other) const override;
  BRVTermPtr copy() const override;
 protected:
  std::string makeDescription() const override;
};
