#pragma once

#include <tsl/ordered_map.h>

#include <memory>
#include <string>
#include <string_view>

#include "Brevane/BRVModelBase.h"
#include "Quarvex/DataSources/BRVMutableTripleStore.h"
#include "Quarvex/DataSources/BRVTripleStore.h"
#include "Quarvex/Loggers/BRVLogger.h"
#include "Quarvex/Models/BRVMutableModel.h"
#include "Quarvex/Trees/QVXQueryPlanner.h"

// Several triple stores presented as one model, each store the graph of its name (for an
// IRI, the IRI string). Graphs are reported as IRIs of those names, in registration order.
// As a planner it lets stores that plan for themselves plan for their graph.
class QVXTripleModel final : public BRVModelBase, public BRVMutableModel, public QVXQueryPlanner {
 public:
  static constexpr std::string_view kErrorDomain = "us.ombrel.sparql.model.triplemodel";
  using Graphs = tsl::ordered_map<std::string, BRVTripleStorePtr>;

  QVXTripleModel() = default;
  static std::shared_ptr<QVXTripleModel> init() { return std::make_shared<QVXTripleModel>(); }
  static std::shared_ptr<QVXTripleModel> initWithTripleStore(BRVTripleStorePtr store,
                                                             const BRVTermPtr& graph);

  const Graphs& graphs() const { return graphs_; }
  void setGraphs(Graphs graphs) { graphs_ = std::move(graphs); }
  std::shared_ptr<BRVLogger> logger() const override { return logger_; }
  void setLogger(std::shared_ptr<BRVLogger> logger) override { logger_ = std::move(logger); }

  // Replaces a store already registered under the graph's name.
  void addStore(BRVTripleStorePtr store, const BRVTermPtr& graph);

  bool enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error* error) const override;
  // A graph term is looked up by its value, a variable's too; a null graph goes over every
  // graph and stops at the first store that fails.
  bool enumerateQuadsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                     const BRVTermPtr& object, const BRVTermPtr& graph,
                                     const BRVQuadBlock& block, Error* error) const override;
  // Variables, the graph's included, match any term.
  bool enumerateBindingsMatchingSubject(const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                        const BRVTermPtr& object, const BRVTermPtr& graph,
                                        const BRVBindingsBlock& block, Error* error) const override;
  // Always none.
  std::optional<BRVDate> lastModifiedDateForQuadsMatchingSubject(const BRVTermPtr& subject,
                                                                 const BRVTermPtr& predicate,
                                                                 const BRVTermPtr& object,
                                                                 const BRVTermPtr& graph,
                                                                 Error* error) const override;

  bool addQuad(const BRVQuadPtr& quad, Error* error) override;
  bool removeQuad(const BRVQuadPtr& quad, Error* error) override;
  // Always fails: a triple model cannot hold an empty graph.
  bool createGraph(const BRVTermPtr& graph, Error* error) override;
  // Unregisters the graph's store, leaving the store as it is.
  bool dropGraph(const BRVTermPtr& graph, Error* error) override;
  // Removes every triple of the graph's store (collected first); the graph stays.
  bool clearGraph(const BRVTermPtr& graph, Error* error) override;

  // Plans only an algebra that stays inside one graph (a basic graph pattern, a triple or
  // a quad pattern): one plan per graph, from the graph's store when it plans and from the
  // planner under "queryPlanner" otherwise, joined by a union. None unless at least one
  // store planned, and none for anything else, so that operators over the whole dataset
  // are planned above the union.
  QVXTreePtr queryPlanForAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                 BRVModel& model, bool optimize,
                                 const QVXQueryPlannerOptions& options) override;

 private:
  // The store registered under the graph's value, or null.
  BRVTripleStore* storeForGraph(const BRVTermPtr& graph) const;
  // That store as a mutable one, or null with code 1 (`missing`, formatted with the graph)
  // or code 2.
  BRVMutableTripleStore* mutableStoreForGraph(const BRVTermPtr& graph, const char* missing,
                                              Error* error) const;
  bool reportGraph(const std::string& name, const BRVTermPtr& graph, const BRVTermPtr& subject,
                   const BRVTermPtr& predicate, const BRVTermPtr& object,
                   const BRVQuadBlock& block, Error* error) const;

  Graphs graphs_;
  std::shared_ptr<BRVLogger> logger_;
};
