/*
 * Implements what triples and quads share: the printed form and its hash, access by position,
 * comparison and term rewriting. A quad differs through isQuad() and graph(), which printing and
 * position() consult. The first description() or hash() runs describe(), which fills both cached
 * fields and then publishes them through described_. The copy constructor and samePositions() use
 * that cache only when it is already there.
 */
#include "Brevane/BRVStatement.h"

#include <functional>
#include <mutex>

namespace {

const std::string& printed(const BRVTerm* term) {
  static const std::string missing = "(null)";
  return term ? term->description() : missing;
}

std::string printedForm(const BRVTerm* subject, const BRVTerm* predicate, const BRVTerm* object,
                        bool quad, const BRVTerm* graph) {
  const std::string& s = printed(subject);
  const std::string& p = printed(predicate);
  const std::string& o = printed(object);
  // A quad without a graph still prints "(null)" in fourth place, while a triple has no fourth
  // part.
  const std::string* g = quad ? &printed(graph) : nullptr;
  std::string out;
  // The 4 counts two separating spaces and the closing " ."; a graph brings one more space.
  out.reserve(s.size() + p.size() + o.size() + (g ? g->size() + 1 : 0) + 4);
  out += s;
  out += ' ';
  out += p;
  out += ' ';
  out += o;
  if (g) {
    out += ' ';
    out += *g;
  }
  out += " .";
  return out;
}

bool sameTerm(const BRVTermPtr& a, const BRVTermPtr& b) {
  if (!a || !b) return a == b;
  return a == b || a->isEqualTerm(*b);
}

}  // namespace

BRVStatement::BRVStatement(BRVTermPtr subject, BRVTermPtr predicate, BRVTermPtr object)
    : subject_(std::move(subject)), predicate_(std::move(predicate)), object_(std::move(object)) {}

BRVStatement::BRVStatement(const BRVStatement& other)
    : BRVRewriteable(other),
      subject_(other.subject_),
      predicate_(other.predicate_),
      object_(other.object_) {
  // The acquire load pairs with the release store in describe(), so a true flag means both cached
  // fields are complete.
  if (other.described_.load(std::memory_order_acquire)) {
    description_ = other.description_;
    hash_ = other.hash_;
    described_.store(true, std::memory_order_release);
  }
}

void BRVStatement::describe() const {
  // Taken once per statement at most.
  static std::mutex mutex;
  // Printing may take BRVTerm's lock inside this one, so a term's makeDescription() must not ask a
  // statement for its printed form.
  std::lock_guard lock(mutex);
  // Another thread may have done the work during the wait; building again would overwrite a string
  // its readers already hold by reference.
  if (described_.load(std::memory_order_relaxed)) return;
  description_ = printedForm(subject_.get(), predicate_.get(), object_.get(), isQuad(),
                             graph().get());
  hash_ = std::hash<std::string>{}(description_);
  described_.store(true, std::memory_order_release);
}

const BRVTermPtr& BRVStatement::graph() const {
  // Callers receive a reference, so the null pointer must outlive the call.
  static const BRVTermPtr none;
  return none;
}

const BRVTermPtr& BRVStatement::position(size_t index) const {
  static const BRVTermPtr none;
  switch (index) {
    case 0: return subject_;
    case 1: return predicate_;
    case 2: return object_;
    case 3: return graph();
    default: return none;
  }
}

bool BRVStatement::isGround() const {
  for (size_t i = 0, n = positionCount(); i < n; ++i) {
    const BRVTermPtr& term = position(i);
    // An empty position is not a value: such a statement must not reach a store.
    if (!term) return false;
    BRVTermType type = term->termType();
    if (type != BRVTermTypeIRI && type != BRVTermTypeBlank && type != BRVTermTypeLiteral)
      return false;
  }
  return true;
}

BRVTermPtr BRVStatement::valueForKey(std::string_view name) const {
  if (name == "subject") return subject_;
  if (name == "predicate") return predicate_;
  if (name == "object") return object_;
  if (name == "graph") return graph();
  return nullptr;
}

bool BRVStatement::samePositions(const BRVStatement& other, size_t count) const {
  // Equal statements print alike, so differing hashes, where both are known, settle most
  // comparisons at once.
  if (described_.load(std::memory_order_acquire) &&
      other.described_.load(std::memory_order_acquire) && hash_ != other.hash_)
    return false;
  // Equal hashes prove nothing, so the terms themselves decide.
  for (size_t i = 0; i < count; ++i)
    if (!sameTerm(position(i), other.position(i))) return false;
  return true;
}

// Looks the term up once and does not follow chains: with a mapped to b and b to c, a becomes b.
BRVTermPtr BRVStatement::replaced(const BRVTermPtr& term, const BRVReplacementMap& replacements) {
  if (!term) return nullptr;
  if (!replacements.empty()) {
    if (const BRVObjectPtr* replacement = replacements.find(*term))
      return std::dynamic_pointer_cast<const BRVTerm>(*replacement);
  }
  return term;
}

BRVTermPtr BRVStatement::canonical(const BRVTermPtr& term) {
  if (!term) return nullptr;
  // Only literals have canonical forms; other terms are immutable and shared as they are.
  if (!term->isLiteral()) return term;
  return std::dynamic_pointer_cast<const BRVTerm>(term->copyWithCanonicalization());
}
