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
  // The string resolved against the base term; null (with a log line) when the base has no
  // value or the string cannot be resolved.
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

  // The parsed IRI, made from the value on first use; a failed parse is not remembered.
  std::shared_ptr<const IRI> iri() const;

 private:
  mutable std::mutex iriMutex_;
  mutable std::shared_ptr<const IRI> iri_;
};
