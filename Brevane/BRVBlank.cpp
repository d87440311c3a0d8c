/*
 * Implements blank-node terms by handing the label to the base term, printing it escaped behind
 * "_:" and leaving the order against other terms to compareTermKinds.
 */
#include "Brevane/BRVBlank.h"

#include "Brevane/BRVTermOrder.h"

std::shared_ptr<const BRVBlank> BRVBlank::initWithValue(std::string label) {
  return std::make_shared<const BRVBlank>(std::move(label));
}

BRVBlank::BRVBlank(std::string label) : BRVTerm(std::move(label)) {}

std::string BRVBlank::makeDescription() const {
  std::string out = "_:";
  appendEscapedPrintedPart(out, value());
  return out;
}

int64_t BRVBlank::compare(const BRVTerm* other) const { return compareTermKinds(*this, other); }

BRVTermPtr BRVBlank::copy() const { return std::make_shared<const BRVBlank>(*this); }
