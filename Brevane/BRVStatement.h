#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Brevane/BRVTerm.h"

class BRVStatement;
class BRVTriple;
class BRVQuad;
using BRVStatementPtr = std::shared_ptr<const BRVStatement>;
using BRVTriplePtr = std::shared_ptr<const BRVTriple>;
using BRVQuadPtr = std::shared_ptr<const BRVQuad>;

// A triple or a quad: an immutable value printed like an N-Triples or N-Quads line and
// hashed by that printed form. Every statement has a subject, a predicate and an object;
// only quads have a graph, so `graph()` is null for a triple.
//
// A triple equals only a triple and a quad only a quad, position by position; an empty
// position equals only an empty position. That keeps equality symmetric and in step with
// the hash whichever side a container probes from.
class BRVStatement : public BRVRewriteable {
 public:
  const BRVTermPtr& subject() const { return subject_; }
  const BRVTermPtr& predicate() const { return predicate_; }
  const BRVTermPtr& object() const { return object_; }
  virtual const BRVTermPtr& graph() const;

  virtual bool isQuad() const = 0;

  // The terms in the order subject, predicate, object (and graph). Empty positions are left
  // out, so every element is a term.
  virtual std::vector<BRVTermPtr> allValues() const = 0;
  // False when any position holds a variable or nothing; blank nodes count as ground.
  bool isGround() const;

  // Positions by index without building a vector: 0 subject, 1 predicate, 2 object, 3 graph
  // (quads only). An empty position gives null.
  size_t positionCount() const { return isQuad() ? 4 : 3; }
  const BRVTermPtr& position(size_t index) const;

  // A position by its name: "subject", "predicate", "object" or "graph"; null otherwise.
  BRVTermPtr valueForKey(std::string_view name) const;

  // Both built on first use, like a term's: a reader hands out millions of statements
  // whose printed form nobody asks for.
  const std::string& description() const override {
    if (!described_.load(std::memory_order_acquire)) describe();
    return description_;
  }
  size_t hash() const override {
    if (!described_.load(std::memory_order_acquire)) describe();
    return hash_;
  }

 protected:
  // Prints "%@ %@ %@ ." of the terms, or "%@ %@ %@ %@ ." for a quad; an empty position
  // prints "(null)".
  BRVStatement(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object);
  BRVStatement(const BRVStatement& other);
  BRVStatement& operator=(const BRVStatement&) = delete;

  // Position-wise term equality of the first `count` positions.
  bool samePositions(const BRVStatement& other, size_t count) const;
  // The term a position becomes under a replacement map: the replacement itself when the map
  // holds one (null when that is not a term), else the term, which is immutable and shared.
  static BRVTermPtr replaced(const BRVTermPtr& term, const BRVReplacementMap& replacements);
  static BRVTermPtr canonical(const BRVTermPtr& term);

 private:
  BRVTermPtr subject_;
  BRVTermPtr predicate_;
  BRVTermPtr object_;
  void describe() const;

  mutable std::atomic<bool> described_{false};
  mutable std::string description_;
  mutable size_t hash_ = 0;
};

// Hashing and equality for containers keyed by statements.
struct BRVStatementHash {
  size_t operator()(const BRVStatementPtr& statement) const {
    return statement ? statement->hash() : 0;
  }
};
struct BRVStatementEqual {
  bool operator()(const BRVStatementPtr& a, const BRVStatementPtr& b) const {
    if (!a || !b) return a == b;
    return a == b || a->isEqual(*b);
  }
};

using BRVQuadBlock = std::function<void(const BRVQuadPtr&)>;
using BRVTripleBlock = std::function<void(const BRVTriplePtr&)>;
using BRVGraphBlock = std::function<void(const BRVTermPtr&)>;
