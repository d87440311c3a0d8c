#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Brevane/BRVQuad.h"
#include "Brevane/BRVQueryBindings.h"
#include "Brevane/BRVStatement.h"
#include "Platform/Enumerator.h"

class Error;

using BRVDate = std::chrono::system_clock::time_point;

// What queries run against: quads in named graphs, matched by pattern. A null term in a
// pattern matches any term; in binding enumeration a variable does too, and a variable that
// occurs twice must bind equal terms. Callbacks are called once per item and cannot stop the
// enumeration; failures come back through the error place.
class BRVModel {
 public:
  virtual ~BRVModel();

  // Every matching quad, collected before the first is handed out.
  virtual EnumeratorPtr<BRVQuadPtr> quadsMatchingSubject(const BRVTermPtr& subject,
                                                         const BRVTermPtr& predicate,
                                                         const BRVTermPtr& object,
                                                         const BRVTermPtr& graph,
                                                         Error* error) const = 0;
  virtual bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const = 0;
  virtual bool enumerateQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                             const BRVTermPtr& object, const BRVTermPtr& graph,
                                             const BRVQuadBlock& block, Error* error) const = 0;
  // One row per matching quad, from each variable's name to the matched term.
  virtual bool enumerateBindingsMatchingSubject(const BRVTermPtr& subject,
                                                const BRVTermPtr& predicate,
                                                const BRVTermPtr& object, const BRVTermPtr& graph,
                                                const BRVBindingsBlock& block,
                                                Error* error) const = 0;
  virtual std::vector<BRVTermPtr> objectsForSubject(const BRVTermPtr& subject,
                                                    const BRVTermPtr& predicate,
                                                    const BRVTermPtr& graph) const = 0;
  virtual BRVTermPtr anyObjectForSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                         const BRVTermPtr& graph) const = 0;
  // The time of the last change of the matching quads, or none.
  virtual std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(
      const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
      const BRVTermPtr& graph, Error* error) const = 0;
  virtual uint64_t countQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                             const BRVTermPtr& object, const BRVTermPtr& graph,
                                             Error* error) const = 0;
};

using BRVModelPtr = std::shared_ptr<BRVModel>;
