#pragma once

#include "Brevane/BRVModel.h"

// The abstract base of models. A subclass supplies the four primitives (graph, quad and
// binding enumeration and the modification date); everything else is derived from them.
// The primitives here throw InternalInconsistencyException.
//
// Models are compared by graph isomorphism of their quads, which is a search rather than a
// cheap test, so it goes by its own name and models have no operator==.
class BRVModelBase : public BRVModel {
 public:
  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const override;
  bool enumerateQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                     const BRVTermPtr& object, const BRVTermPtr& graph,
                                     const BRVQuadBlock& block, Error* error) const override;
  bool enumerateBindingsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                        const BRVTermPtr& object, const BRVTermPtr& graph,
                                        const BRVBindingsBlock& block, Error* error) const override;
  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr& subject,
                                                                 const BRVTermPtr& predicate,
                                                                 const BRVTermPtr& object,
                                                                 const BRVTermPtr& graph,
                                                                 Error* error) const override;

  // The quad enumeration collected into an array. The enumerator comes back even when the
  // enumeration fails; the error place then holds the model's error.
  EnumeratorPtr<BRVQuadPtr> quadsMatchingSubject(const BRVTermPtr& subject,
                                                 const BRVTermPtr& predicate,
                                                 const BRVTermPtr& object, const BRVTermPtr& graph,
                                                 Error* error) const override;
  // In enumeration order, duplicates kept; a failing enumeration shows as a shorter list.
  std::vector<BRVTermPtr> objectsForSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                            const BRVTermPtr& graph) const override;
  std::vector<BRVTermPtr> subjectsForPredicate(const BRVTermPtr& predicate,
                                               const BRVTermPtr& object,
                                               const BRVTermPtr& graph) const;
  // The first of those, or null.
  BRVTermPtr anyObjectForSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                 const BRVTermPtr& graph) const override;
  BRVTermPtr anySubjectForPredicate(const BRVTermPtr& predicate, const BRVTermPtr& object,
                                    const BRVTermPtr& graph) const;
  // The number of rows the binding enumeration hands out, so a repeated variable counts only
  // the quads where both positions agree. A failing enumeration gives the count so far.
  uint64_t countQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                     const BRVTermPtr& object, const BRVTermPtr& graph,
                                     Error* error) const override;

  // True when the two models' quads are the same up to blank-node labels, comparing typed
  // literals in canonical form.
  bool isEqualToModel(const BRVModel& other) const;
};
