#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Brevane/BRVObject.h"

class Error;

enum BRVTermType : int64_t {
  BRVTermTypeIRI = 0,
  BRVTermTypeBlank = 1,
  BRVTermTypeLiteral = 2,
  BRVTermTypeVariable = 3,
};

class BRVTerm;
using BRVTermPtr = std::shared_ptr<const BRVTerm>;

// An RDF term: IRI, blank node, literal or variable. Holds its value, fixed at construction,
// and its printed form, built once on first use: readers and result tables make millions of
// terms whose printed form nobody asks for.
class BRVTerm : public BRVRewriteable {
 public:
  // BRVTermTypeLiteral is answered by BRVLiteral alone, so the kind tells the class.
  virtual BRVTermType termType() const = 0;

  // The text without decoration: the IRI string, the blank node's label, the literal's
  // lexical form, the variable's name.
  const std::string& value() const { return value_; }

  const std::string& description() const override {
    if (!described_.load(std::memory_order_acquire)) describe();
    return description_;
  }
  size_t hash() const override { return hash_; }
  bool isEqual(const BRVObject& other) const override;

  // Term equality: same kind and value (literals also language tag and datatype).
  virtual bool isEqualTerm(const BRVTerm& other) const;
  // Equality extended to the values that literals denote.
  virtual bool isValueEqual(const BRVTerm* other) const;

  // -1, 0 or 1. A null argument gives 1.
  virtual int64_t compare(const BRVTerm* other) const = 0;
  int64_t compare(const BRVTerm* other, bool reverse) const;

  virtual bool effectiveBooleanValueWithError(Error* error) const;

  // Only literals answer these; everything else gives null.
  virtual const std::string* language() const { return nullptr; }
  virtual const std::string* datatype() const { return nullptr; }

  // A new term of the same class and value.
  virtual BRVTermPtr copy() const = 0;

  BRVObjectPtr copyReplacingValues(const BRVReplacementMap& replacements) const override;
  BRVObjectPtr copyWithCanonicalization() const override;

  bool isIRI() const { return termType() == BRVTermTypeIRI; }
  bool isBlank() const { return termType() == BRVTermTypeBlank; }
  bool isLiteral() const { return termType() == BRVTermTypeLiteral; }
  bool isVariable() const { return termType() == BRVTermTypeVariable; }

 protected:
  explicit BRVTerm(std::string value);
  BRVTerm(const BRVTerm& other);
  BRVTerm& operator=(const BRVTerm&) = delete;

  // The printed form; called at most once per term.
  virtual std::string makeDescription() const = 0;

 private:
  void describe() const;

  std::string value_;
  size_t hash_;
  mutable std::atomic<bool> described_{false};
  mutable std::string description_;
};

// Appends `text` for a printed form: a character that could end the term's part there or
// run into the next term (C0 controls, space, <>"{}|^`\) becomes \u00XX, so that distinct
// statements never print alike. Text without such characters is appended unchanged.
void appendEscapedPrintedPart(std::string& out, std::string_view text);

// Hashing and equality for containers keyed by terms.
struct BRVTermHash {
  size_t operator()(const BRVTermPtr& term) const { return term ? term->hash() : 0; }
};
struct BRVTermEqual {
  bool operator()(const BRVTermPtr& a, const BRVTermPtr& b) const {
    if (!a || !b) return a == b;
    return a == b || a->isEqualTerm(*b);
  }
};

// The term order made total over distinct terms: `compare`, then for terms it finds equal
// ("1" and "01" as xsd:integer, "chat"@en and "chat"@fr) the kind, the lexical form, the
// language tag and the datatype. -1, 0 (only for equal terms) or 1; null sorts first.
int64_t compareTermsTotally(const BRVTerm* a, const BRVTerm* b);

// Ordering for std::stable_sort and ordered containers: strict and total over distinct terms,
// so a std::set keeps every distinct term.
struct BRVTermLess {
  bool operator()(const BRVTermPtr& a, const BRVTermPtr& b) const {
    return compareTermsTotally(a.get(), b.get()) < 0;
  }
};
