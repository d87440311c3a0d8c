#pragma once

#include <memory>
#include <mutex>

#include "Brevane/BRVTerm.h"

class IRI;

// An IRI term. The value is stored exactly as given, or resolved against a base.
class BRVIRI final : public BRVTerm {
 public:
  // Stores the string unchanged: no parsing, no resolution, no checks.
  static std::shared_ptr<const BRVIRI> initWithValue(std::string value);
  // The string resolved against the base term's parsed IRI (RFC 3986 section 5.2, see IRI);
  // null, with a log line, when there is no base or the string is not an IRI reference. The
  // new term keeps the resolved IRI object as its parsed IRI. A base whose value does not
  // parse leaves the string unresolved (the IRI is then made without a base).
  static std::shared_ptr<const BRVIRI> initWithValue(const std::string& value, const BRVIRI* base);
  static std::shared_ptr<const BRVIRI> initWithValue(const std::string& value,
                                                     const std::shared_ptr<const BRVIRI>& base) {
    return initWithValue(value, base.get());
  }

  explicit BRVIRI(std::string value);
  BRVIRI(std::string value, std::shared_ptr<const IRI> parsed);

  BRVTermType termType() const override { return BRVTermTypeIRI; }
  // Keeps compare(other, reverse) visible next to the override.
  using BRVTerm::compare;
  int64_t compare(const BRVTerm* other) const override;
  BRVTermPtr copy() const override;

  // The parsed IRI, made from the value (without a base) on first use and kept; a failed
  // parse is not remembered, so a later call tries again. Safe for threads asking at once:
  // they all get the same object.
  std::shared_ptr<const IRI> iri() const;

 private:
  mutable std::mutex iriMutex_;
  mutable std::shared_ptr<const IRI> iri_;
 protected:
  std::string makeDescription() const override;
};
