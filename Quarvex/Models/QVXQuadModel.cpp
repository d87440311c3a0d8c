/*
 * Answers model calls from the one quad store in store_, which must not be null when a call
 * arrives. Reads go through the plain store interface, while adding, removing and dropping first
 * ask mutableStore for the mutable side of the same object and stop with its error if there is
 * none. Counts and dates are optional in a store, so each has a fallback here.
 */
#include "Quarvex/Models/QVXQuadModel.h"

#include "Platform/Error.h"
#include "Platform/Format.h"
#include "Quarvex/DataSources/BRVMutableQuadStore.h"
#include "Quarvex/Models/QVXModelBindings.h"

bool QVXQuadModel::enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const {
  return store_->enumerateGraphsUsingBlock(block, error);
}

bool QVXQuadModel::enumerateQuadsMatchingSubject(const BRVTermPtr& subject,
                                                 const BRVTermPtr& predicate,
                                                 const BRVTermPtr& object, const BRVTermPtr& graph,
                                                 const BRVQuadBlock& block, Error* error) const {
  return store_->enumerateQuadsMatchingSubject(subject, predicate, object, graph, block, error);
}

bool QVXQuadModel::enumerateBindingsMatchingSubject(const BRVTermPtr& subject,
                                                    const BRVTermPtr& predicate,
                                                    const BRVTermPtr& object,
                                                    const BRVTermPtr& graph,
                                                    const BRVBindingsBlock& block,
                                                    Error* error) const {
  // The lambda passes the blanked pattern on with the caller's error, so a failure in the store
  // becomes both the result and the error of this call.
  return QVXModelBindings::enumerate(subject, predicate, object, graph, block,
                                     [&](const BRVTermPtr* pattern, const BRVQuadBlock& quads) {
                                       return store_->enumerateQuadsMatchingSubject(
                                           pattern[0], pattern[1], pattern[2], pattern[3], quads,
                                           error);
                                     });
}

uint64_t QVXQuadModel::countQuadsMatchingSubject(const BRVTermPtr& subject,
                                                 const BRVTermPtr& predicate,
                                                 const BRVTermPtr& object, const BRVTermPtr& graph,
                                                 Error* error) const {
  // The store is asked first whether it counts; one that does not leaves the counting to the base
  // class.
  if (store_->respondsToCountQuads())
    return store_->countQuadsMatchingSubject(subject, predicate, object, graph, error);
  return BRVModelBase::countQuadsMatchingSubject(subject, predicate, object, graph, error);
}

std::optional<BRVDate> QVXQuadModel::lastModifiedDateForQuadsMatchingSubject(
    const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
    const BRVTermPtr& graph, Error* error) const {
  if (store_->respondsToLastModifiedDate())
    return store_->lastModifiedDateForQuadsMatchingSubject(subject, predicate, object, graph,
                                                           error);
  // A store without dates is no failure: the answer is empty and the error stays untouched.
  return std::nullopt;
}

// The pointer is borrowed from store_ and must not be kept, since setStore may release the store.
// Null comes with error code 2.
BRVMutableQuadStore* QVXQuadModel::mutableStore(Error* error) const {
  auto* store = dynamic_cast<BRVMutableQuadStore*>(store_.get());
  if (!store)
    Error::set(error, std::string(kErrorDomain), 2,
               stringWithFormat("Quad store backing model is not mutable: %@", store_->description()));
  return store;
}

bool QVXQuadModel::addQuad(const BRVQuadPtr& quad, Error* error) {
  BRVMutableQuadStore* store = mutableStore(error);
  // The && stops before a null store is used, and the error set by mutableStore stays in place.
  return store && store->addQuad(quad, error);
}

bool QVXQuadModel::removeQuad(const BRVQuadPtr& quad, Error* error) {
  BRVMutableQuadStore* store = mutableStore(error);
  return store && store->removeQuad(quad, error);
}

bool QVXQuadModel::createGraph(const BRVTermPtr& graph, Error* error) {
  bool exists = false;
  // The callback has no way to stop the enumeration, so exists keeps its value once true and later
  // graphs are no longer compared. A null graph equals none of them.
  store_->enumerateGraphsUsingBlock(
      [&](const BRVTermPtr& known) { exists = exists || (graph && known->isEqualTerm(*graph)); },
      error);
  if (exists) {
    Error::set(error, std::string(kErrorDomain), 5,
               stringWithFormat("Quad store backing model already contains graph: %@", graph));
    return false;
  }
  return true;
}

bool QVXQuadModel::dropGraph(const BRVTermPtr& graph, Error* error) {
  BRVMutableQuadStore* store = mutableStore(error);
  if (!store) return false;
  // Removing from inside the callback would change the store while it is still enumerating, so the
  // quads are held here until it has finished.
  std::vector<BRVQuadPtr> quads;
  store_->enumerateQuadsMatchingSubject(
      nullptr, nullptr, nullptr, graph, [&](const BRVQuadPtr& quad) { quads.push_back(quad); },
      error);
  for (const BRVQuadPtr& quad : quads) store->removeQuad(quad, error);
  return true;
}

bool QVXQuadModel::clearGraph(const BRVTermPtr& graph, Error* error) {
  // Clearing equals dropping here, because no record of a graph is kept apart from its quads.
  return dropGraph(graph, error);
}
