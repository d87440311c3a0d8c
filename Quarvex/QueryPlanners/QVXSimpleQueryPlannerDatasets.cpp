// Dataset clauses, GRAPH and SERVICE: the branches of the entry that change the dataset a
// pattern is planned against, or send the pattern to a remote endpoint.
#include "Brevane/BRVLiteral.h"
#include "Platform/Format.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"
#include "Quarvex/Trees/QVXQueryPlan.h"

namespace {

// An empty plan says that the pattern has no solutions, while nullptr from the methods below says
// that it could not be planned at all. Callers tell the two apart, so one must not stand in for
// the other.
QVXTreePtr emptyPlan() { return QVXQueryPlan::initWithType(kPlanEmpty, {}); }

// A missing node and a node whose value holds no term set both give an empty list, so an absent
// clause needs no special case in the caller.
BRVGraphList graphsOfSetNode(const QVXTree* node) {
  BRVGraphList graphs;
  if (!node) return graphs;
  if (const QVXTermSet* set = node->value().termSet())
    for (const BRVTermPtr& graph : *set) graphs.push_back(graph);
  return graphs;
}

// The dataset a GRAPH pattern's child sees: the one graph as default graph. A restricted
// dataset stays restricted to its named graphs, so a GRAPH nested inside still ranges over
// them only.
std::shared_ptr<BRVDataset> datasetForGraph(const BRVDataset& dataset, const BRVTermPtr& graph) {
  // With named graphs g1 and g2, the child of GRAPH g1 gets g1 as its default graph and still has
  // g1 and g2 as named ones. A dataset without a graph list passes an empty one.
  if (dataset.availabilityType() == BRVDatasetAvailabilityRestricted)
    return BRVDataset::initDatasetWithDefaultGraphs({graph}, dataset.graphs().value_or(BRVGraphList{}));
  return BRVDataset::initDatasetWithDefaultGraphs({graph});
}

}  // namespace

// The incoming dataset is left unnamed because the clause replaces it rather than narrowing it.
// The tree value carries two set nodes, default graphs at 0 and named graphs at 1, and the single
// argument is the pattern to plan against them.
QVXTreePtr QVXSimpleQueryPlanner::queryPlanForDatasetAlgebra(const QVXTreePtr& algebra, const BRVDataset&,
                                                             BRVModel& model, bool optimize,
                                                             const QVXQueryPlannerOptions& options) {
  const QVXTree* sets = algebra->treeValue().get();
  BRVGraphList defaultGraphs = graphsOfSetNode(sets ? sets->argument(0) : nullptr);
  BRVGraphList namedGraphs = graphsOfSetNode(sets ? sets->argument(1) : nullptr);
  auto restricted = BRVDataset::initDatasetWithDefaultGraphs(std::move(defaultGraphs), std::move(namedGraphs));
  if (algebra->arguments().empty()) return nullptr;
  return queryPlanForAlgebra(algebra->arguments()[0], *restricted, model, optimize, options);
}

// An IRI is planned once against that graph. Any other term takes the path at the end, which plans
// the pattern once per available graph and unites the results.
QVXTreePtr QVXSimpleQueryPlanner::queryPlanForGraphAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                                           BRVModel& model, bool optimize,
                                                           const QVXQueryPlannerOptions& options) {
  if (algebra->arguments().size() != 1) {
    logMessage("GRAPH must be 1-ary");
    return nullptr;
  }
  const QVXTreePtr& pattern = algebra->arguments()[0];
  const QVXTreePtr& graphNode = algebra->treeValue();
  const BRVTermPtr* graphTerm = graphNode ? graphNode->value().term() : nullptr;
  // Three cases end here: no node, a node whose value is not a term, and a term pointer that is
  // null. The dereference below relies on all three being caught.
  if (!graphTerm || !*graphTerm) {
    logFormat("cannot plan query algebra of type %@\n", algebra->treeTypeName());
    logMessage("returning nil query plan");
    return nullptr;
  }
  const BRVTermPtr& graph = *graphTerm;

  if (graph->isIRI()) {
    // Membership is checked for a restricted dataset alone; otherwise the graph is planned without
    // asking whether it is available. A graph outside the restriction matches nothing, which is an
    // empty plan and not an error.
    if (dataset.availabilityType() == BRVDatasetAvailabilityRestricted) {
      bool named = false;
      for (const BRVTermPtr& member : dataset.availableGraphsFromModel(model))
        named = named || (member && member->isEqualTerm(*graph));
      if (!named) return emptyPlan();
    }
    QVXTreePtr plan = queryPlanForAlgebra(pattern, *datasetForGraph(dataset, graph), model, optimize, options);
    if (!plan) logMessage("Failed to plan child of GRAPH <iri> pattern");
    return plan;
  }

  QVXTreePtr plan;
  for (const BRVTermPtr& candidate : dataset.availableGraphsFromModel(model)) {
    QVXTreePtr child = queryPlanForAlgebra(pattern, *datasetForGraph(dataset, candidate), model, optimize, options);
    // One graph that cannot be planned fails the whole pattern, since leaving it out would
    // silently lose its solutions.
    if (!child) {
      logMessage("Failed to plan child of GRAPH ?var pattern");
      return nullptr;
    }
    // The pair is the value followed by the node it is bound to, so each solution of this child
    // also carries the graph it came from.
    QVXTreePtr binding = QVXTree::initWithType(
        kTreeList, {QVXTree::initWithTypeValue(kTreeNode, candidate, {}), graphNode});
    QVXTreePtr extend = QVXQueryPlan::initWithTypeTreeValue(kPlanExtend, binding, {child});
    // Unions nest to the left: three graphs give Union(Union(e1, e2), e3), and a single graph
    // gives its extend plan with no union around it.
    plan = plan ? QVXQueryPlan::initWithType(kPlanUnion, {plan, extend}) : extend;
  }
  return plan ? plan : emptyPlan();
}

// The pattern is not planned here but rendered as query text, so dataset, model and options play
// no part. The tree value is handed on whole to the service plan, with the endpoint as its first
// item.
QVXTreePtr QVXSimpleQueryPlanner::queryPlanForServiceAlgebra(const QVXTreePtr& algebra, const BRVDataset&,
                                                             BRVModel&, bool, const QVXQueryPlannerOptions&) {
  if (algebra->arguments().size() != 1) {
    logMessage("SERVICE must be 1-ary");
    return nullptr;
  }
  const QVXTreePtr& list = algebra->treeValue();
  const QVXTree* endpointNode = list ? list->argument(0) : nullptr;
  const BRVTerm* endpoint = endpointNode ? endpointNode->value().termObject() : nullptr;
  if (!endpoint || !endpoint->isIRI()) {
    logMessage("SERVICE not defined for non-IRIs");
    return nullptr;
  }
  // The renderer writes the ".b" variables that stand for blank nodes back as blank nodes.
  std::optional<std::string> text = QVXTree::sparqlForAlgebra(*algebra->arguments()[0]);
  if (!text) return nullptr;
  // The text travels as a plain literal in a term node, the one child of the service plan.
  QVXTreePtr query = QVXTree::initWithTypeValue(kTreeNode, BRVLiteral::initWithValue(std::move(*text)), {});
  return QVXQueryPlan::initWithTypeTreeValue(kPlanService, list, {query});
}
