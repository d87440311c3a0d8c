#pragma once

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
class BRVStatement : public BRVRewriteable {
 public:
  const BRVTermPtr& subject() const { return subject_; }
  const BRVTermPtr& predicate() const { return predicate_; }
  const BRVTermPtr& object() const { return object_; }
  virtual const BRVTermPtr& graph() const;

  virtual bool isQuad() const = 0;

  // The terms in the order subject, predicate, object (and graph).
  virtual std::vector<BRVTermPtr> allValues() const = 0;
  // False when any position holds a variable; blank nodes count as ground.
  bool isGround() const;

  // A position by its name: "subject", "predicate", "object" or "graph"; null otherwise.
  BRVTermPtr valueForKey(std::string_view name) const;

  const std::string& description() const override { return description_; }
  size_t hash() const override { return hash_; }

 protected:
  BRVStatement(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object, std::string description);

 private:
  BRVTermPtr subject_;
  BRVTermPtr predicate_;
  BRVTermPtr object_;
  std::string description_;
  size_t hash_;
};

using BRVQuadBlock = std::function<void(const BRVQuadPtr&)>;
using BRVTripleBlock = std::function<void(const BRVTriplePtr&)>;
using BRVGraphBlock = std::function<void(const BRVTermPtr&)>;
