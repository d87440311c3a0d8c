/*
 * Derives a model's list, lookup, count and comparison operations from two enumerations that a
 * subclass supplies. Quads flow from the quad enumeration through a callback into a local vector,
 * which becomes an enumerator, a list of subjects or objects, or a single term. Counting goes
 * through the binding enumeration instead. The calls are virtual, so a subclass that overrides a
 * primitive changes the results of everything built on it here.
 */
#include "Brevane/BRVModelBase.h"

#include "Brevane/BRVGraphIsomorphism.h"
#include "Platform/Error.h"
#include "Platform/Format.h"

namespace {

// The noreturn mark lets the value-returning primitives below end in this call without a return
// statement.
[[noreturn]] void mustOverride(const char* operation) {
  throw InternalInconsistencyException(
      stringWithFormat("You must override %@ in a subclass", operation));
}

}  // namespace

bool BRVModelBase::enumerateGraphsUsingBlock(const BRVGraphBlock&, Error*) const {
  mustOverride("enumerateGraphsUsingBlock:error:");
}

bool BRVModelBase::enumerateQuadsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&,
                                                 const BRVTermPtr&, const BRVTermPtr&,
                                                 const BRVQuadBlock&, Error*) const {
  mustOverride("enumerateQuadsMatchingSubject:predicate:object:graph:usingBlock:error:");
}

bool BRVModelBase::enumerateBindingsMatchingSubject(const BRVTermPtr&, const BRVTermPtr&,
                                                    const BRVTermPtr&, const BRVTermPtr&,
                                                    const BRVBindingsBlock&, Error*) const {
  mustOverride("enumerateBindingsMatchingSubject:predicate:object:graph:usingBlock:error:");
}

std::optional<BRVDate> BRVModelBase::lastModifiedDateForQuadsMatchingSubject(
    const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&, Error*) const {
  mustOverride("lastModifiedDateForQuadsMatchingSubject:predicate:object:graph:error:");
}

EnumeratorPtr<BRVQuadPtr> BRVModelBase::quadsMatchingSubject(const BRVTermPtr& subject,
                                                             const BRVTermPtr& predicate,
                                                             const BRVTermPtr& object,
                                                             const BRVTermPtr& graph,
                                                             Error* error) const {
  std::vector<BRVQuadPtr> quads;
  // The block holds a reference to the local vector, so an override must finish all its calls to
  // the block before it returns. The boolean result is dropped: failure reaches the caller only
  // through the error place.
  enumerateQuadsMatchingSubject(
      subject, predicate, object, graph, [&](const BRVQuadPtr& quad) { quads.push_back(quad); },
      error);
  return std::make_unique<ArrayEnumerator<BRVQuadPtr>>(std::move(quads));
}

std::vector<BRVTermPtr> BRVModelBase::objectsForSubject(const BRVTermPtr& subject,
                                                        const BRVTermPtr& predicate,
                                                        const BRVTermPtr& graph) const {
  std::vector<BRVTermPtr> objects;
  // The null in the object position is the wildcard, and the null at the end means no error is
  // reported to the caller.
  enumerateQuadsMatchingSubject(
      subject, predicate, nullptr, graph,
      [&](const BRVQuadPtr& quad) { objects.push_back(quad->object()); }, nullptr);
  return objects;
}

std::vector<BRVTermPtr> BRVModelBase::subjectsForPredicate(const BRVTermPtr& predicate,
                                                           const BRVTermPtr& object,
                                                           const BRVTermPtr& graph) const {
  std::vector<BRVTermPtr> subjects;
  enumerateQuadsMatchingSubject(
      nullptr, predicate, object, graph,
      [&](const BRVQuadPtr& quad) { subjects.push_back(quad->subject()); }, nullptr);
  return subjects;
}

BRVTermPtr BRVModelBase::anyObjectForSubject(const BRVTermPtr& subject,
                                             const BRVTermPtr& predicate,
                                             const BRVTermPtr& graph) const {
  auto objects = objectsForSubject(subject, predicate, graph);
  // The whole list is built before its first element is taken, so a broad pattern costs a full
  // enumeration. The empty check is needed because front() on an empty vector is undefined.
  return objects.empty() ? nullptr : objects.front();
}

BRVTermPtr BRVModelBase::anySubjectForPredicate(const BRVTermPtr& predicate,
                                                const BRVTermPtr& object,
                                                const BRVTermPtr& graph) const {
  auto subjects = subjectsForPredicate(predicate, object, graph);
  return subjects.empty() ? nullptr : subjects.front();
}

uint64_t BRVModelBase::countQuadsMatchingSubject(const BRVTermPtr& subject,
                                                 const BRVTermPtr& predicate,
                                                 const BRVTermPtr& object, const BRVTermPtr& graph,
                                                 Error* error) const {
  uint64_t count = 0;
  // With the same variable as subject and object, the quads (a, p, a) and (a, p, b) yield one row,
  // so the count is 1.
  enumerateBindingsMatchingSubject(
      subject, predicate, object, graph, [&](const BRVQueryBindings&) { ++count; }, error);
  return count;
}

bool BRVModelBase::isEqualToModel(const BRVModel& other) const {
  // A model equals itself without reading any quads or starting the search.
  if (&other == this) return true;
  // Four null terms select all quads of each model. Both enumerators are dereferenced below, so an
  // override must not return null.
  auto mine = quadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
  auto theirs = other.quadsMatchingSubject(nullptr, nullptr, nullptr, nullptr, nullptr);
  return BRVGraphIsomorphism::graphEnumerator(*mine, *theirs, true, nullptr);
}
