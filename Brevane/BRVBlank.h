#pragma once

#include "Brevane/BRVTerm.h"

// A blank node; the value is its label without "_:".
class BRVBlank final : public BRVTerm {
 public:
  static std::shared_ptr<const BRVBlank> initWithValue(std::string label);
  explicit BRVBlank(std::string label);

  BRVTermType termType() const override { return BRVTermTypeBlank; }
  // Keeps compare(other, reverse) visible next to the override.
  using BRVTerm::compare;
  int64_t compare(const BRVTerm* other) const override;
  BRVTermPtr copy() const override;
 protected:
  std::string makeDescription() const override;
};
