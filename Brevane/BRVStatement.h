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

class BRVTriple final : public BRVStatement {
 public:
  // Null, with the log line "triple with nil subject", when the subject is null.
  static BRVTriplePtr initWithSubject(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object);
  static BRVTriplePtr tripleFromQuad(const BRVStatement& quad);

  BRVTriple(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object);

  bool isQuad() const override { return false; }
  std::vector<BRVTermPtr> allValues() const override;
  bool isEqual(const BRVObject& other) const override;
  BRVObjectPtr copyReplacingValues(const BRVReplacementMap& replacements) const override;
  BRVObjectPtr copyWithCanonicalization() const override;
  BRVTriplePtr copy() const;
};

class BRVQuad final : public BRVStatement {
 public:
  static BRVQuadPtr initWithSubject(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object,
                                    BRVTermPtr graph);
  static BRVQuadPtr quadFromTriple(const BRVStatement& triple, BRVTermPtr graph);

  BRVQuad(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object, BRVTermPtr graph);

  const BRVTermPtr& graph() const override { return graph_; }
  bool isQuad() const override { return true; }
  std::vector<BRVTermPtr> allValues() const override;
  bool isEqual(const BRVObject& other) const override;
  BRVObjectPtr copyReplacingValues(const BRVReplacementMap& replacements) const override;
  BRVObjectPtr copyWithCanonicalization() const override;
  BRVQuadPtr copy() const;

 private:
  BRVTermPtr graph_;
};

using BRVQuadBlock = std::function<void(const BRVQuadPtr&)>;
using BRVTripleBlock = std::function<void(const BRVTriplePtr&)>;
using BRVGraphBlock = std::function<void(const BRVTermPtr&)>;
