#include "Brevane/BRVIRI.h"

#include "Brevane/BRVTermOrder.h"
#include "Platform/Format.h"

std::shared_ptr<const BRVIRI> BRVIRI::initWithValue(std::string value) {
  return std::make_shared<const BRVIRI>(std::move(value));
}

std::shared_ptr<const BRVIRI> BRVIRI::initWithValue(const std::string& value, const BRVIRI* base) {
  // Resolution arrives with the IRI class.
  if (!base) {
    logMessage("Undefined base URI passed to BRVIRI initWithIRI:base:");
    return nullptr;
  }
  logFormat("failed to create IRI: <%@> with base %@", value, *base);
  return nullptr;
}

BRVIRI::BRVIRI(std::string value) : BRVTerm(value, "<" + value + ">") {}

BRVIRI::BRVIRI(std::string value, std::shared_ptr<const IRI> parsed)
    : BRVTerm(value, "<" + value + ">"), iri_(std::move(parsed)) {}

int64_t BRVIRI::compare(const BRVTerm* other) const { return compareTermKinds(*this, other); }

BRVTermPtr BRVIRI::copy() const { return initWithValue(value()); }

std::shared_ptr<const IRI> BRVIRI::iri() const {
  std::lock_guard lock(iriMutex_);
  return iri_;
}
