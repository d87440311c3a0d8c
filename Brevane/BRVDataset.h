#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Brevane/BRVTerm.h"

class BRVModel;

enum BRVDatasetAvailabilityType : int64_t {
  // Every graph of the model that is not a current default graph is a named graph.
  BRVDatasetAvailabilityUnrestricted = 0,
  // Exactly the dataset's own list of graphs are the named graphs.
  BRVDatasetAvailabilityRestricted = 1,
};

using BRVGraphList = std::vector<BRVTermPtr>;

// Which graphs of a model a query sees: a stack of default-graph lists (the top one is
// current) and, when restricted, the list of named graphs. Properties are read and written
// under a lock; getters hand out copies.
class BRVDataset {
 public:
  // Unrestricted, with `defaultGraphs` as the only entry of the stack.
  explicit BRVDataset(BRVGraphList defaultGraphs);
  // Restricted to the named graphs `graphs`.
  BRVDataset(BRVGraphList defaultGraphs, BRVGraphList graphs);

  static std::shared_ptr<BRVDataset> initDatasetWithDefaultGraphs(BRVGraphList defaultGraphs);
  static std::shared_ptr<BRVDataset> initDatasetWithDefaultGraphs(BRVGraphList defaultGraphs,
                                                                  BRVGraphList restrictedToGraphs);
  // A new dataset with the source's kind and named graphs whose default graphs are
  // `defaultGraphs`; a restricted source keeps only those that are already among its
  // current default graphs (each once, in the order given). The source is not changed.
  static std::shared_ptr<BRVDataset> datasetFromDataset(const BRVDataset& source,
                                                        const BRVGraphList& defaultGraphs);

  // The current list; empty when the stack is.
  BRVGraphList defaultGraphs() const;
  void pushDefaultGraphs(BRVGraphList graphs);
  // Makes the list below current again; does nothing on an empty stack.
  void popDefaultGraphs();

  // The graphs a GRAPH clause with a variable ranges over: the named graphs of a restricted
  // dataset (empty when it has no list), otherwise each graph of the model that is not a
  // current default graph, once, in the model's order.
  BRVGraphList availableGraphsFromModel(const BRVModel& model) const;

  BRVDatasetAvailabilityType availabilityType() const;
  void setAvailabilityType(BRVDatasetAvailabilityType type);
  std::vector<BRVGraphList> defaultGraphsStack() const;
  void setDefaultGraphsStack(std::vector<BRVGraphList> stack);
  // None in an unrestricted dataset.
  std::optional<BRVGraphList> graphs() const;
  void setGraphs(std::optional<BRVGraphList> graphs);

  // "BRVDataset", "(Restricted)" when restricted, then "[%@]" of the current default graphs
  // joined by ", ".
  std::string description() const;

 private:
  mutable std::mutex mutex_;
  BRVDatasetAvailabilityType availabilityType_ = BRVDatasetAvailabilityUnrestricted;
  std::vector<BRVGraphList> defaultGraphsStack_;
  std::optional<BRVGraphList> graphs_;
};

using BRVDatasetPtr = std::shared_ptr<BRVDataset>;
