/*
 * Implements query variables: the bare name is what is stored, and the "?" is put in front, with
 * the name escaped, only when the description is made.
 */
#include "Brevane/BRVVariable.h"

#include "Brevane/BRVTermOrder.h"

std::shared_ptr<const BRVVariable> BRVVariable::initWithValue(std::string name) {
  return std::make_shared<const BRVVariable>(std::move(name));
}

BRVVariable::BRVVariable(std::string name) : BRVTerm(std::move(name)) {}

std::string BRVVariable::makeDescription() const {
  std::string out = "?";
  appendEscapedPrintedPart(out, value());
  return out;
}

int64_t BRVVariable::compare(const BRVTerm* other) const { return compareTermKinds(*this, other); }

BRVTermPtr BRVVariable::copy() const { return std::make_shared<const BRVVariable>(*this); }
