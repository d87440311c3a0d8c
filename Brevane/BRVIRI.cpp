#include "Brevane/BRVIRI.h"

#include "Brevane/BRVTermOrder.h"
#include "Brevane/IRI.h"
#include "Platform/Format.h"
#include "Platform/Text.h"

std::shared_ptr<const BRVIRI> BRVIRI::initWithValue(std::string value) {
  return std::make_shared<const BRVIRI>(std::move(value));
}

std::shared_ptr<const BRVIRI> BRVIRI::initWithValue(const std::string& value, const BRVIRI* base) {
  // A term's value is never null here, so a missing base is the only undefined base.
  if (!base) {
    logMessage("Undefined base URI passed to BRVIRI initWithIRI:base:");
    return nullptr;
  }
  // The base's parsed IRI is made once per base term and then reused.
  std::shared_ptr<const IRI> baseIRI = base->iri();
  std::shared_ptr<const IRI> parsed = IRI::initWithValue(value, baseIRI.get());
  if (!parsed) {
    // The printed forms of both IRIs, with their passwords written as "***".
    logFormat("failed to create IRI: <%@> with base %@", quotedPrefix(IRI::maskingPassword(value)),
              "<" + quotedPrefix(IRI::maskingPassword(base->value())) + ">");
    return nullptr;
  }
  return std::make_shared<const BRVIRI>(parsed->absoluteString(), std::move(parsed));
}

BRVIRI::BRVIRI(std::string value) : BRVTerm(std::move(value)) {}

BRVIRI::BRVIRI(std::string value, std::shared_ptr<const IRI> parsed)
    : BRVTerm(std::move(value)), iri_(std::move(parsed)) {}

std::string BRVIRI::makeDescription() const {
  std::string out;
  out.reserve(value().size() + 2);
  out.push_back('<');
  appendEscapedPrintedPart(out, value());
  out.push_back('>');
  return out;
}

int64_t BRVIRI::compare(const BRVTerm* other) const { return compareTermKinds(*this, other); }

BRVTermPtr BRVIRI::copy() const { return initWithValue(value()); }

std::shared_ptr<const IRI> BRVIRI::iri() const {
  // One thread parses while others asking at the same moment wait for its result; a failed
  // parse leaves the cache empty, so the next call tries again.
  std::lock_guard lock(iriMutex_);
  if (!iri_) iri_ = IRI::initWithValue(value(), nullptr);
  return iri_;
}
