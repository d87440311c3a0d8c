#pragma once

#include <memory>
#include <string_view>

#include "Brevane/BRVModelBase.h"
#include "Quarvex/DataSources/BRVMutableQuadStore.h"
#include "Quarvex/DataSources/BRVQuadStore.h"
#include "Quarvex/Models/BRVMutableModel.h"

// One quad store presented as a model of named graphs. Changes go to the store when it is
// mutable; counts and dates come from the store when it offers them.
class QVXQuadModel final : public BRVModelBase, public BRVMutableModel {
 public:
  static constexpr std::string_view kErrorDomain = "us.ombrel.sparql.model.quadmodel";

  explicit QVXQuadModel(BRVQuadStorePtr store) : store_(std::move(store)) {}
  static std::shared_ptr<QVXQuadModel> initWithQuadStore(BRVQuadStorePtr store) {
    return std::make_shared<QVXQuadModel>(std::move(store));
  }

  const BRVQuadStorePtr& store() const { return store_; }
  void setStore(BRVQuadStorePtr store) { store_ = std::move(store); }

  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const override;
  bool enumerateQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                     const BRVTermPtr& object, const BRVTermPtr& graph,
                                     const BRVQuadBlock& block, Error* error) const override;
  bool enumerateBindingsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                        const BRVTermPtr& object, const BRVTermPtr& graph,
                                        const BRVBindingsBlock& block, Error* error) const override;
  uint64_t countQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                     const BRVTermPtr& object, const BRVTermPtr& graph,
                                     Error* error) const override;
  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr& subject,
                                                                 const BRVTermPtr& predicate,
                                                                 const BRVTermPtr& object,
                                                                 const BRVTermPtr& graph,
                                                                 Error* error) const override;

  bool addQuad(const BRVQuadPtr& quad, Error* error) override;
  bool removeQuad(const BRVQuadPtr& quad, Error* error) override;
  // Succeeds, changing nothing, unless the store already has quads in the graph: a graph
  // of a quad store exists only through its quads.
  bool createGraph(const BRVTermPtr& graph, Error* error) override;
  // Removes the graph's quads (collected first).
  bool dropGraph(const BRVTermPtr& graph, Error* error) override;
  bool clearGraph(const BRVTermPtr& graph, Error* error) override;

 private:
  BRVMutableQuadStore* mutableStore(Error* error) const;

  BRVQuadStorePtr store_;
};
