/*
 * Maps graph names to triple stores in graphs_ and turns quad operations into triple operations on
 * the store of the quad's graph. Reading adds the graph term to each matched triple to form a
 * quad; writing takes it off again. Bindings are built over the model's own quad enumeration.
 * Whatever a loop needs from graphs_ is copied out before callbacks or planners run, as these may
 * change the map. Planning asks each store in turn for a plan of its own graph and joins the
 * results.
 */
#include "Quarvex/Models/QVXTripleModel.h"

#include "Brevane/BRVDataset.h"
#include "Brevane/BRVIRI.h"
#include "Platform/Error.h"
#include "Platform/Format.h"
#include "Quarvex/DataSources/BRVMutableTripleStore.h"
#include "Quarvex/Models/QVXModelBindings.h"
#include "Quarvex/Trees/QVXQueryPlan.h"
#include "Quarvex/Trees/QVXTreeTypeName.h"

std::shared_ptr<QVXTripleModel> QVXTripleModel::initWithTripleStore(BRVTripleStorePtr store,
                                                                     const BRVTermPtr& graph) {
  auto model = init();
  model->addStore(std::move(store), graph);
  return model;
}

void QVXTripleModel::addStore(BRVTripleStorePtr store, const BRVTermPtr& graph) {
  // Only the term's value is the key, so two terms of equal value share one entry. A replaced
  // store keeps the graph's place in the order. The graph must not be null.
  graphs_.insert_or_assign(graph->value(), std::move(store));
}

// The pointer is borrowed from the map and holds only until the entry is replaced or erased.
BRVTripleStore* QVXTripleModel::storeForGraph(const BRVTermPtr& graph) const {
  if (!graph) return nullptr;
  auto found = graphs_.find(graph->value());
  return found == graphs_.end() ? nullptr : found->second.get();
}

bool QVXTripleModel::enumerateGraphsUsingBlock(const BRVGraphBlock& block, Error*) const {
  // All terms are made before the first callback, so a callback may add or drop graphs without
  // upsetting the loop over the map.
  std::vector<BRVTermPtr> graphs;
  for (const auto& [name, store] : graphs_) graphs.push_back(BRVIRI::initWithValue(name));
  for (const BRVTermPtr& graph : graphs) block(graph);
  return true;
}

// The name selects the store, while the graph term goes into the quads as given. A caller that
// asked for one graph therefore gets its own term back, not a new IRI.
bool QVXTripleModel::reportGraph(const std::string& name, const BRVTermPtr& graph,
                                 const BRVTermPtr& subject, const BRVTermPtr& predicate,
                                 const BRVTermPtr& object, const BRVQuadBlock& block,
                                 Error* error) const {
  auto found = graphs_.find(name);
  // An unknown graph simply has no matches, which counts as success. This also covers a graph that
  // an earlier callback dropped after its name was copied.
  if (found == graphs_.end()) return true;
  BRVTripleStorePtr store = found->second;  // kept alive if a callback drops the graph
  return store->enumerateTriplesMatchingSubject(
      subject, predicate, object,
      [&](const BRVTriplePtr& triple) { block(BRVQuad::quadFromTriple(*triple, graph)); }, error);
}

bool QVXTripleModel::enumerateQuadsMatchingSubject(const BRVTermPtr& subject,
                                                   const BRVTermPtr& predicate,
                                                   const BRVTermPtr& object,
                                                   const BRVTermPtr& graph,
                                                   const BRVQuadBlock& block, Error* error) const {
  if (graph) return reportGraph(graph->value(), graph, subject, predicate, object, block, error);
  std::vector<std::string> names;
  for (const auto& [name, store] : graphs_) names.push_back(name);
  // If the second of three stores fails, the quads of the first have already been passed to the
  // block and the third is not asked.
  for (const std::string& name : names) {
    if (!reportGraph(name, BRVIRI::initWithValue(name), subject, predicate, object, block, error))
      return false;
  }
  return true;
}

bool QVXTripleModel::enumerateBindingsMatchingSubject(const BRVTermPtr& subject,
                                                      const BRVTermPtr& predicate,
                                                      const BRVTermPtr& object,
                                                      const BRVTermPtr& graph,
                                                      const BRVBindingsBlock& block,
                                                      Error* error) const {
  return QVXModelBindings::enumerate(subject, predicate, object, graph, block,
                                     [&](const BRVTermPtr* pattern, const BRVQuadBlock& quads) {
                                       // This goes through the model's enumeration, not a single
                                       // store: a graph variable arrives as null and so covers
                                       // every graph, and is then bound from the graph term of
                                       // each quad.
                                       return enumerateQuadsMatchingSubject(
                                           pattern[0], pattern[1], pattern[2], pattern[3], quads,
                                           error);
                                     });
}

std::optional<BRVDate> QVXTripleModel::lastModifiedDateForQuadsMatchingSubject(
    const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&, const BRVTermPtr&, Error*) const {
  return std::nullopt;
}

BRVMutableTripleStore* QVXTripleModel::mutableStoreForGraph(const BRVTermPtr& graph,
                                                             const char* missing,
                                                             Error* error) const {
  BRVTripleStore* store = storeForGraph(graph);
  if (!store) {
    Error::set(error, std::string(kErrorDomain), 1, stringWithFormat(missing, graph));
    return nullptr;
  }
  // Whether a graph can be changed depends on the type of its store, so one model may mix mutable
  // and read-only graphs.
  auto* target = dynamic_cast<BRVMutableTripleStore*>(store);
  if (!target)
    Error::set(error, std::string(kErrorDomain), 2,
               stringWithFormat("Triple store backing graph %@ is not mutable: %@", graph,
                                store->description()));
  return target;
}

bool QVXTripleModel::addQuad(const BRVQuadPtr& quad, Error* error) {
  BRVMutableTripleStore* target =
      mutableStoreForGraph(quad->graph(), "Graph does not exist for adding quad: %@", error);
  // The graph has done its work in choosing the store; only the other three terms go on to it.
  return target && target->addTriple(BRVTriple::tripleFromQuad(*quad), error);
}

bool QVXTripleModel::removeQuad(const BRVQuadPtr& quad, Error* error) {
  BRVMutableTripleStore* target =
      mutableStoreForGraph(quad->graph(), "Graph does not exist for removing quad: %@", error);
  return target && target->removeTriple(BRVTriple::tripleFromQuad(*quad), error);
}

bool QVXTripleModel::createGraph(const BRVTermPtr&, Error* error) {
  Error::set(error, std::string(kErrorDomain), 3, "QVXTripleModel cannot create empty graphs.");
  return false;
}

bool QVXTripleModel::dropGraph(const BRVTermPtr& graph, Error* error) {
  if (!storeForGraph(graph)) {
    Error::set(error, std::string(kErrorDomain), 4,
               stringWithFormat("Graph to drop does not exist: %@.", graph));
    return false;
  }
  // Only the model's share of the store is given up. An enumeration already under way in
  // reportGraph holds its own share and can finish.
  graphs_.erase(graph->value());
  return true;
}

bool QVXTripleModel::clearGraph(const BRVTermPtr& graph, Error* error) {
  BRVMutableTripleStore* target =
      mutableStoreForGraph(graph, "Graph does not exist for clearing: %@", error);
  if (!target) return false;
  // The triples are collected first so that the store does not change during its own enumeration.
  // The second lookup below cannot give null, as mutableStoreForGraph has just found the same
  // entry.
  std::vector<BRVTriplePtr> triples;
  storeForGraph(graph)->enumerateTriplesMatchingSubject(
      nullptr, nullptr, nullptr, [&](const BRVTriplePtr& triple) { triples.push_back(triple); },
      error);
  for (const BRVTriplePtr& triple : triples) target->removeTriple(triple, error);
  return true;
}

// Null means that no plan is offered here, not that an error occurred. The result is all or
// nothing: either every graph has a plan or the whole attempt is given up.
QVXTreePtr QVXTripleModel::queryPlanForAlgebra(const QVXTreePtr& algebra,
                                               const BRVDataset& dataset, BRVModel& model,
                                               bool optimize,
                                               const QVXQueryPlannerOptions& options) {
  if (!algebra) return nullptr;
  const QVXTreeTypeName& type = algebra->type();
  if (!(type == kAlgebraBGP || type == kTreeTriple || type == kTreeQuad)) return nullptr;

  QVXQueryPlanner* planner = nullptr;
  auto handed = options.find(std::string(kQVXQueryPlannerOptionKey));
  if (handed != options.end()) {
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // such an option counts as absent. The stored type must be exactly QVXQueryPlanner*.
    if (auto* pointer = std::any_cast<QVXQueryPlanner*>(&handed->second)) planner = *pointer;
  }

  // The copy shares ownership of the stores, so they outlive the loop even if planning changes
  // graphs_.
  std::vector<std::pair<std::string, BRVTripleStorePtr>> graphs(graphs_.begin(), graphs_.end());
  QVXTreeList plans;
  size_t storesThatPlanned = 0;
  for (const auto& [name, store] : graphs) {
    BRVTermPtr graph = BRVIRI::initWithValue(name);
    auto oneGraph = BRVDataset::datasetFromDataset(dataset, {graph});
    // A store that is no planner and a store that declines this algebra are treated alike: both go
    // on to the shared planner below.
    if (auto* storePlanner = dynamic_cast<QVXQueryPlanner*>(store.get())) {
      if (QVXTreePtr plan =
              storePlanner->queryPlanForAlgebra(algebra, *oneGraph, model, optimize, options)) {
        plans.push_back(std::move(plan));
        ++storesThatPlanned;
        continue;
      }
    }
    // The shared planner is always called with optimize false, whatever the caller passed.
    QVXTreePtr plan =
        planner ? planner->queryPlanForAlgebra(algebra, *oneGraph, model, false, options) : nullptr;
    // A union without this graph would silently lose its matches, so one graph without a plan ends
    // the attempt.
    if (!plan) return nullptr;
    plans.push_back(std::move(plan));
  }
  // With three graphs, one planning store and two plans from the shared planner give a union of
  // three. If no store planned, the three shared plans are thrown away. A model without graphs
  // ends here too.
  if (storesThatPlanned == 0 || plans.empty()) return nullptr;
  if (plans.size() == 1) return plans.front();
  return QVXQueryPlan::initWithType(kPlanUnion, std::move(plans));
}
