/*
 * Plans the basic parts of a pattern: single quads, groups of triples and paths, and the joins
 * between plans. planBGP orders a group with reorderBGPTriples, plans each item through
 * queryPlanForAlgebra, and folds the results together with joinPlanForPlans, so the order decides
 * which variables two neighbours share and thus which kind of join they get. planQuad applies the
 * dataset's graph restrictions to a leaf. An empty plan means no solutions and is a valid result,
 * whereas a null plan means failure.
 */
#include <unordered_map>

#include "Platform/Format.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"
#include "Quarvex/Trees/QVXQueryPlan.h"

namespace {

QVXTreePtr emptyPlan() { return QVXQueryPlan::initWithType(kPlanEmpty, {}); }

bool isEmptyPlan(const QVXTree& plan) { return plan.type() == kPlanEmpty && plan.arguments().empty(); }

}  // namespace

QVXTreePtr QVXSimpleQueryPlanner::planQuad(const BRVQuadPtr& quad, const BRVDataset& dataset, BRVModel& model,
                                           bool, const QVXQueryPlannerOptions&) {
  QVXTreePtr leaf = QVXQueryPlan::initLeafWithTypeValue(kTreeQuad, quad);
  // Without a restricted dataset the leaf is returned without looking at its graph.
  if (dataset.availabilityType() != BRVDatasetAvailabilityRestricted) return leaf;
  BRVGraphList graphs = dataset.availableGraphsFromModel(model);
  // A graph may end up in the list twice, which changes neither the IN test nor the search below.
  for (BRVTermPtr& graph : dataset.defaultGraphs()) graphs.push_back(std::move(graph));
  const BRVTermPtr& graph = quad->graph();
  // A variable graph is not known until evaluation, so the check becomes a filter. With g1 and g2
  // allowed, a quad in ?g becomes a filter "?g IN (g1, g2)" over the leaf.
  if (graph && graph->isVariable()) {
    QVXTreeList members;
    members.reserve(graphs.size());
    for (const BRVTermPtr& member : graphs) members.push_back(QVXTree::initWithTypeValue(kTreeNode, member, {}));
    QVXTreePtr test = QVXTree::initWithType(
        kExprIn, {QVXTree::initWithTypeValue(kTreeNode, graph, {}), QVXTree::initWithType(kTreeList, members)});
    return QVXQueryPlan::initWithTypeTreeValue(kPlanFilter, test, {leaf});
  }
  // A fixed graph can be decided now: the leaf if it is allowed, otherwise the empty plan. A null
  // graph matches nothing.
  for (const BRVTermPtr& member : graphs)
    if (graph && member && member->isEqualTerm(*graph)) return leaf;
  return emptyPlan();
}

QVXTreePtr QVXSimpleQueryPlanner::planBGP(const QVXTreeList& items, const BRVDataset& dataset, BRVModel& model,
                                          bool optimize, const QVXQueryPlannerOptions& options) {
  // Tested before the empty group, so without a default graph even an empty group has no solutions
  // instead of the identity's.
  if (dataset.defaultGraphs().empty()) return emptyPlan();
  if (items.empty()) return QVXQueryPlan::initWithType(kPlanJoinIdentity, {});
  if (items.size() == 1) return queryPlanForAlgebra(items[0], dataset, model, optimize, options);
  QVXTreeList ordered = reorderBGPTriples(items);
  QVXTreePtr plan;
  for (const QVXTreePtr& item : ordered) {
    QVXTreePtr itemPlan = queryPlanForAlgebra(item, dataset, model, optimize, options);
    if (!itemPlan) return nullptr;
    plan = plan ? joinPlanForPlans(plan, itemPlan) : itemPlan;
  }
  return plan;
}

QVXTreeList QVXSimpleQueryPlanner::reorderBGPTriples(const QVXTreeList& items) const {
  QVXTreeList output;
  // These items go straight to the output. Their variables are not indexed, so they have no say in
  // which triple or path is picked first.
  for (const QVXTreePtr& item : items)
    if (item->type() == kAlgebraExtend || item->type() == kAlgebraFilter) output.push_back(item);

  // The remaining items, once each, in input order; a pick takes the first candidate.
  QVXTreeSet remaining;
  for (const QVXTreePtr& item : items)
    if (item->type() != kAlgebraExtend && item->type() != kAlgebraFilter) remaining.insert(item);

  // Maps each variable or blank node to the positions in nodes that use it, while connecting holds
  // the reverse. Together they give an item's neighbours.
  std::unordered_map<BRVTermPtr, std::vector<size_t>, BRVTermHash, BRVTermEqual> index;
  std::vector<QVXTreePtr> nodes(remaining.begin(), remaining.end());
  std::vector<std::vector<BRVTermPtr>> connecting(nodes.size());
  // Where the ordering may choose, it takes the item with the most fixed terms (IRIs and
  // literals), which tends to match fewest quads; ties go to the earlier item.
  std::vector<int> fixedTerms(nodes.size(), 0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const QVXTree& item = *nodes[i];
    std::vector<BRVTermPtr> terms;
    if (item.type() == kTreeTriple) {
      if (const BRVStatementPtr* statement = item.value().statement(); statement && *statement)
        terms = {(*statement)->subject(), (*statement)->predicate(), (*statement)->object()};
    } else if (item.type() == kTreePath) {
      // Arguments 0 and 2 are the two ends of the path; argument 1 adds no terms.
      for (size_t position : {size_t(0), size_t(2)})
        if (const QVXTree* end = item.argument(position); end && end->value().term())
          terms.push_back(*end->value().term());
    } else {
      logFormat("(1) Unexpected tree type %@", item);
      std::string list;
      for (const QVXTreePtr& each : items) list += each->description() + "\n";
      logFormat("%@", list);
    }
    for (BRVTermPtr& term : terms) {
      if (term && !term->isVariable() && !term->isBlank()) ++fixedTerms[i];
      if (!term || !(term->isVariable() || term->isBlank())) continue;
      std::vector<size_t>& members = index[term];
      // Items are visited in rising order, so looking at the last entry is enough to avoid
      // duplicates when one item names a term twice, as in ?x p ?x.
      if (members.empty() || members.back() != i) members.push_back(i);
      connecting[i].push_back(term);
    }
  }

  // The frontier holds unplaced items that share a term with a placed one, and inFrontier keeps
  // each from entering twice.
  std::vector<bool> placed(nodes.size(), false);
  std::vector<bool> inFrontier(nodes.size(), false);
  std::vector<size_t> frontier;
  auto place = [&](size_t i) {
    placed[i] = true;
    output.push_back(nodes[i]);
    for (const BRVTermPtr& term : connecting[i])
      for (size_t neighbour : index[term])
        if (!placed[neighbour] && !inFrontier[neighbour]) {
          inFrontier[neighbour] = true;
          frontier.push_back(neighbour);
        }
  };
  // The strict comparison keeps the first candidate on a tie. Within the frontier that is the one
  // that entered sooner, which is why the erase below preserves order.
  auto better = [&](size_t a, size_t b) { return fixedTerms[a] > fixedTerms[b]; };
  for (size_t count = 0; count < nodes.size(); ++count) {
    size_t pick = nodes.size();
    size_t at = 0;
    for (size_t k = 0; k < frontier.size(); ++k)
      if (pick == nodes.size() || better(frontier[k], pick)) {
        pick = frontier[k];
        at = k;
      }
    if (pick != nodes.size()) {
      frontier.erase(frontier.begin() + static_cast<std::ptrdiff_t>(at));
      inFrontier[pick] = false;
    } else {
      // Reached at the start and when nothing left connects to the placed items. For A = (?x p
      // ?y), B = (?y q "5"), C = (?z r s), B wins first with two fixed terms, A follows through
      // ?y, and C comes last although it has more fixed terms than A.
      for (size_t k = 0; k < nodes.size(); ++k)
        if (!placed[k] && (pick == nodes.size() || better(k, pick))) pick = k;
    }
    place(pick);
  }
  return output;
}

// Keeps the intersection, since a variable bound in just one branch may be missing from a row and
// cannot serve as a hash key. Branches with {x, y} and {y, z} give {y}. Empty branches yield no
// rows, so they do not narrow the set.
QVXTermSet QVXSimpleQueryPlanner::inScopeVariablesForUnionPlan(const QVXTree& plan) const {
  QVXTermSet result;
  // Tells "no branch seen yet" apart from an intersection that has become empty, which a later
  // branch must not refill.
  bool first = true;
  for (const QVXTreePtr& branch : plan.arguments()) {
    if (!branch || isEmptyPlan(*branch)) continue;
    QVXTermSet variables = branch->inScopeVariables();
    if (first) {
      result = std::move(variables);
      first = false;
      continue;
    }
    QVXTermSet kept;
    for (const BRVTermPtr& variable : result)
      if (variables.count(variable)) kept.insert(variable);
    result = std::move(kept);
  }
  return result;
}

// Both plans must be non-null, because they are dereferenced at once; planBGP and planJoin reject
// null plans before calling.
QVXTreePtr QVXSimpleQueryPlanner::joinPlanForPlans(const QVXTreePtr& leftPlan, const QVXTreePtr& rightPlan) {
  QVXTreePtr left = leftPlan;
  QVXTreePtr right = rightPlan;
  if (left->type() == kTreeQuad && right->type() == kPlanHashJoin) std::swap(left, right);
  auto knownVariables = [&](const QVXTree& plan, bool& known) -> QVXTermSet {
    known = true;
    if (plan.type() == kTreeQuad || plan.type() == kPlanHashJoin || plan.treeTypeName() == kPlanCustom.text())
      return plan.inScopeVariables();
    if (plan.type() == kPlanUnion) return inScopeVariablesForUnionPlan(plan);
    // Other plan types, such as filters or nested-loop joins, count as unknown and lead to a
    // nested-loop join.
    known = false;
    return {};
  };
  bool leftKnown = false;
  bool rightKnown = false;
  QVXTermSet leftVariables = knownVariables(*left, leftKnown);
  QVXTermSet rightVariables = knownVariables(*right, rightKnown);
  if (leftKnown && rightKnown) {
    QVXTermSet shared;
    for (const BRVTermPtr& variable : leftVariables)
      if (rightVariables.count(variable)) shared.insert(variable);
    // The shared set becomes the plan's value and serves as the join key: {x, y} and {y, z} join
    // on {y}. With nothing shared there is no key, so the nested loop is used.
    if (!shared.empty()) return QVXQueryPlan::initWithTypeValue(kPlanHashJoin, std::move(shared), {left, right});
  }
  return QVXQueryPlan::initWithType(kPlanNLjoin, {left, right});
}
