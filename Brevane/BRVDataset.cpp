/*
 * Keeps the graphs a query sees and works out which of them a variable graph can range over.
 * Pushes and pops change only the top list of the stack, which the narrowing, the lookup of
 * available graphs and the printed form all read. The mutex is not recursive and the accessors
 * lock it themselves, so methods that combine several of them run without holding it.
 */
#include "Brevane/BRVDataset.h"

#include <unordered_set>

#include "Brevane/BRVModel.h"

namespace {

using GraphSet = std::unordered_set<BRVTermPtr, BRVTermHash, BRVTermEqual>;

}  // namespace

BRVDataset::BRVDataset(BRVGraphList defaultGraphs) {
  defaultGraphsStack_.push_back(std::move(defaultGraphs));
}

BRVDataset::BRVDataset(BRVGraphList defaultGraphs, BRVGraphList graphs)
    : availabilityType_(BRVDatasetAvailabilityRestricted), graphs_(std::move(graphs)) {
  defaultGraphsStack_.push_back(std::move(defaultGraphs));
}

std::shared_ptr<BRVDataset> BRVDataset::initDatasetWithDefaultGraphs(BRVGraphList defaultGraphs) {
  return std::make_shared<BRVDataset>(std::move(defaultGraphs));
}

std::shared_ptr<BRVDataset> BRVDataset::initDatasetWithDefaultGraphs(
    BRVGraphList defaultGraphs, BRVGraphList restrictedToGraphs) {
  return std::make_shared<BRVDataset>(std::move(defaultGraphs), std::move(restrictedToGraphs));
}

std::shared_ptr<BRVDataset> BRVDataset::datasetFromDataset(const BRVDataset& source,
                                                           const BRVGraphList& defaultGraphs) {
  // Only the source's current list counts here; lists lower in its stack are not carried over.
  BRVDatasetAvailabilityType type = source.availabilityType();
  BRVGraphList narrowed;
  if (type == BRVDatasetAvailabilityRestricted) {
    BRVGraphList current = source.defaultGraphs();
    GraphSet allowed(current.begin(), current.end());
    GraphSet seen;
    // With current defaults [a, b], a request for [b, c, b] gives [b]: c is not allowed and the
    // second b is already in `seen`.
    for (const auto& graph : defaultGraphs)
      if (allowed.count(graph) && seen.insert(graph).second) narrowed.push_back(graph);
  } else {
    narrowed = defaultGraphs;
  }
  auto dataset = initDatasetWithDefaultGraphs(std::move(narrowed));
  // The one-list constructor leaves the dataset unrestricted and without named graphs, so both
  // have to be carried over from the source.
  dataset->setAvailabilityType(type);
  dataset->setGraphs(source.graphs());
  return dataset;
}

BRVGraphList BRVDataset::defaultGraphs() const {
  std::lock_guard lock(mutex_);
  return defaultGraphsStack_.empty() ? BRVGraphList() : defaultGraphsStack_.back();
}

void BRVDataset::pushDefaultGraphs(BRVGraphList graphs) {
  std::lock_guard lock(mutex_);
  defaultGraphsStack_.push_back(std::move(graphs));
}

void BRVDataset::popDefaultGraphs() {
  std::lock_guard lock(mutex_);
  // This can remove the constructor's list too; defaultGraphs() then returns an empty list.
  if (!defaultGraphsStack_.empty()) defaultGraphsStack_.pop_back();
}

BRVGraphList BRVDataset::availableGraphsFromModel(const BRVModel& model) const {
  if (availabilityType() != BRVDatasetAvailabilityUnrestricted)
    return graphs().value_or(BRVGraphList());
  BRVGraphList current = defaultGraphs();
  GraphSet excluded(current.begin(), current.end());
  BRVGraphList available;
  // A failing enumeration shows only as a shorter list.
  model.enumerateGraphsUsingBlock(
      [&](const BRVTermPtr& graph) {
        // One set does both jobs: it starts with the default graphs and grows with each graph
        // accepted. With default [a], a model listing a, b, b, c yields [b, c].
        if (graph && excluded.insert(graph).second) available.push_back(graph);
      },
      nullptr);
  return available;
}

BRVDatasetAvailabilityType BRVDataset::availabilityType() const {
  std::lock_guard lock(mutex_);
  return availabilityType_;
}

void BRVDataset::setAvailabilityType(BRVDatasetAvailabilityType type) {
  std::lock_guard lock(mutex_);
  availabilityType_ = type;
}

std::vector<BRVGraphList> BRVDataset::defaultGraphsStack() const {
  std::lock_guard lock(mutex_);
  return defaultGraphsStack_;
}

void BRVDataset::setDefaultGraphsStack(std::vector<BRVGraphList> stack) {
  std::lock_guard lock(mutex_);
  defaultGraphsStack_ = std::move(stack);
}

std::optional<BRVGraphList> BRVDataset::graphs() const {
  std::lock_guard lock(mutex_);
  return graphs_;
}

void BRVDataset::setGraphs(std::optional<BRVGraphList> graphs) {
  std::lock_guard lock(mutex_);
  graphs_ = std::move(graphs);
}

std::string BRVDataset::description() const {
  std::string out = "BRVDataset";
  if (availabilityType() == BRVDatasetAvailabilityRestricted) out += "(Restricted)";
  out += "[";
  bool first = true;
  // The loop walks a copy, so the lock is already released when each graph describes itself.
  for (const auto& graph : defaultGraphs()) {
    if (!first) out += ", ";
    first = false;
    out += graph ? graph->description() : "(null)";
  }
  return out + "]";
}
