#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Brevane/BRVModel.h"
#include "Brevane/BRVQuad.h"
#include "Platform/Enumerator.h"
#include "Quarvex/DataSources/BRVStoreObject.h"

class Error;

// A place where quads live. A null pattern term matches any term. Enumerations call their
// callback on the caller's thread, once per item, before they return; the order is the
// store's own. The get operations return exactly what the enumerations report.
//
// Optional operations: a store that offers one answers true from its respondsTo... question
// and overrides the operation; callers ask first and fall back otherwise. The defaults
// answer nothing.
class BRVQuadStore : public virtual BRVStoreObject {
 public:
  static constexpr std::string_view kProtocolName = "BRVQuadStore";

  virtual std::vector<BRVTermPtr> getGraphsWithError(Error* error) const = 0;
  virtual bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const = 0;
  virtual std::vector<BRVQuadPtr> getQuadsMatchingSubject(const BRVTermPtr& subject,
                                                          const BRVTermPtr& predicate,
                                                          const BRVTermPtr& object,
                                                          const BRVTermPtr& graph,
                                                          Error* error) const = 0;
  virtual bool enumerateQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                             const BRVTermPtr& object, const BRVTermPtr& graph,
                                             const BRVQuadBlock& block, Error* error) const = 0;

  virtual bool respondsToQuadEnumerator() const { return false; }
  virtual EnumeratorPtr<BRVQuadPtr> quadEnumeratorMatchingSubject(const BRVTermPtr& subject,
                                                                  const BRVTermPtr& predicate,
                                                                  const BRVTermPtr& object,
                                                                  const BRVTermPtr& graph,
                                                                  Error* error) const;

  // Asks the store to keep an index of the given kind over the named positions.
  virtual bool respondsToAddIndex() const { return false; }
  virtual bool addIndexType(const std::string& type, const std::vector<std::string>& positions,
                            bool synchronous, Error* error);

  virtual bool respondsToEtag() const { return false; }
  virtual std::optional<std::string> etagForQuadsMatchingSubject(const BRVTermPtr& subject,
                                                                 const BRVTermPtr& predicate,
                                                                 const BRVTermPtr& object,
                                                                 const BRVTermPtr& graph,
                                                                 Error* error) const;

  virtual bool respondsToLastModifiedDate() const { return false; }
  virtual std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(
      const BRVTermPtr& subject, const BRVTermPtr& predicate, const BRVTermPtr& object,
      const BRVTermPtr& graph, Error* error) const;

  virtual bool respondsToCountGraphs() const { return false; }
  virtual uint64_t countGraphsWithError(Error* error) const;

  virtual bool respondsToCountQuads() const { return false; }
  virtual uint64_t countQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                             const BRVTermPtr& object, const BRVTermPtr& graph,
                                             Error* error) const;
};

using BRVQuadStorePtr = std::shared_ptr<BRVQuadStore>;
