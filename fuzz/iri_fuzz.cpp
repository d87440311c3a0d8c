// IRI parsing and resolution. The input is "base LF reference"; without a line feed it is a
// reference alone.
#include <cstdlib>

#include "Brevane/BRVIRI.h"
#include "Brevane/IRI.h"
#include "Platform/Error.h"
#include "fuzz/FuzzTargets.h"

namespace qvxfuzz::iri {

namespace {

void touch(const IRI& iri) {
  (void)iri.resourceSpecifier();
  (void)iri.user();
  (void)iri.host();
  (void)iri.port();
  (void)iri.componentsDictionary();
  (void)IRI::maskingPassword(iri.absoluteString());
}

}  // namespace

int fuzzOne(const uint8_t* data, size_t size) {
  silenceLog();
  std::string_view input = asText(data, size);
  std::string_view baseText;
  std::string_view reference = input;
  bool hasBase = false;
  if (size_t newline = input.find('\n'); newline != std::string_view::npos) {
    baseText = input.substr(0, newline);
    reference = input.substr(newline + 1);
    hasBase = true;
  }

  // The fast path and the grammar patterns must agree on what parses.
  Error error;
  auto automatic = IRI::parse(reference, &error);
  auto patterns = IRI::parse(reference, nullptr, IRI::Parsing::Patterns);
  if (automatic.has_value() != patterns.has_value()) abort();

  IRIPtr base = hasBase ? IRI::initWithValue(baseText, nullptr) : nullptr;
  if (base) touch(*base);
  IRIPtr resolved = IRI::initWithValue(reference, base);
  if (resolved) {
    touch(*resolved);
    (void)resolved->copy();
    // A reference resolved against an absolute base is an absolute IRI that parses again.
    if (base && base->scheme() && !IRI::parse(resolved->absoluteString(), nullptr)) abort();
  }
  if (automatic) (void)IRI::textFromComponents(*automatic);
  (void)IRI::pathByRemovingDotSegmentsFromPath(reference);

  auto baseTerm = BRVIRI::initWithValue(std::string(baseText));
  auto term = BRVIRI::initWithValue(std::string(reference), baseTerm);
  if (term) (void)term->description();
  return 0;
}

}  // namespace qvxfuzz::iri
