/*
 * Turns property path expressions into query plans by recursion on the path's type. A path node is
 * unpacked into start, path and end; sequences become joins over a fresh variable, alternatives
 * become unions, inverses swap the ends, and negated sets and repetitions get plan types of their
 * own. The recursion bottoms out at a plain term, which becomes a triple pattern and goes back
 * through the general planner. Fresh variable names draw on one shared counter, which keeps nested
 * paths apart. A nullptr from any part is passed up, so a path is planned whole or not at all.
 */
#include "Brevane/BRVTriple.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"
#include "Quarvex/Trees/QVXQueryPlan.h"

namespace {

QVXTreePtr termNode(BRVTermPtr term) { return QVXTree::initWithTypeValue(kTreeNode, std::move(term), {}); }

// Either level can be null: the outer pointer when there is no node or its value is not a term,
// the inner one when the term itself is missing. Callers have to test both before use.
const BRVTermPtr* termOf(const QVXTreePtr& node) { return node ? node->value().term() : nullptr; }

// The order start, path, end is the one queryPlanForPathAlgebra unpacks, so the two have to change
// together.
QVXTreePtr pathNode(QVXTreePtr start, QVXTreePtr path, QVXTreePtr end) {
  return QVXTree::initWithType(kTreePath, {std::move(start), std::move(path), std::move(end)});
}

QVXTreePtr planNode(const QVXTreeTypeName& type, QVXTreePtr treeValue, QVXTreeList arguments) {
  return QVXQueryPlan::initWithType(type, {}, std::move(treeValue), std::move(arguments));
}

// One node per default graph, in dataset order.
QVXTreePtr graphListNode(const BRVDataset& dataset) {
  QVXTreeList graphs;
  // Moving the terms out relies on defaultGraphs() handing back a list of its own; moved out of a
  // shared list, they would be gone from the dataset.
  for (BRVTermPtr& graph : dataset.defaultGraphs()) graphs.push_back(termNode(std::move(graph)));
  return QVXTree::initWithType(kTreeList, std::move(graphs));
}

}  // namespace

QVXTreePtr QVXSimpleQueryPlanner::queryPlanForPathAlgebra(const QVXTreePtr& path, const BRVDataset& dataset,
                                                          BRVModel& model, bool optimize) {
  if (!path || path->arguments().size() != 3) {
    logFormat("Cannot plan property path %@", path);
    return nullptr;
  }
  const QVXTreeList& args = path->arguments();
  // The path stands in the middle of the node but comes first in the call.
  return queryPlanForPath(args[1], args[0], args[2], dataset, model, optimize);
}

QVXTreePtr QVXSimpleQueryPlanner::queryPlanForPath(const QVXTreePtr& path, const QVXTreePtr& start,
                                                   const QVXTreePtr& end, const BRVDataset& dataset,
                                                   BRVModel& model, bool optimize) {
  const BRVTermPtr* s = termOf(start);
  const BRVTermPtr* e = termOf(end);
  // Both ends need a term, be it a variable or a constant, because the plain-term branch below
  // dereferences them to build its triple.
  if (!path || !s || !*s || !e || !*e) {
    logFormat("Cannot plan property path <%@ %@>: %@", start, end, path);
    return nullptr;
  }
  const QVXTreeTypeName& type = path->type();
  const QVXTreeList& args = path->arguments();
  const size_t arity = args.size();

  if (type == kPathSequence && arity == 2) {
    // The joint's name starts with a dot, so no variable of the query can meet it.
    QVXTreePtr joint = termNode(BRVVariable::initWithValue(stringWithFormat(".qp__%lu", bnodeCounter_++)));
    // For ?x a/b ?y with the counter at 0, the parts are ?x a .qp__0 and .qp__0 b ?y, joined on
    // the shared variable. Longer sequences arrive nested, as this branch takes exactly two
    // members.
    QVXTreePtr first = queryPlanForPathAlgebra(pathNode(start, args[0], joint), dataset, model, optimize);
    if (!first) return nullptr;
    QVXTreePtr second = queryPlanForPathAlgebra(pathNode(joint, args[1], end), dataset, model, optimize);
    if (!second) return nullptr;
    return joinPlanForPlans(first, second);
  }
  // Both branches keep the same start and end, so their solutions bind the same variables and can
  // be united as they are.
  if (type == kPathOr && arity == 2) {
    QVXTreePtr first = queryPlanForPath(args[0], start, end, dataset, model, optimize);
    if (!first) return nullptr;
    QVXTreePtr second = queryPlanForPath(args[1], start, end, dataset, model, optimize);
    if (!second) return nullptr;
    return planNode(kPlanUnion, nullptr, {first, second});
  }
  // For !(a|^b) from s to o, forward is {a} and inverse is {b}. That gives a union of one search
  // from s to o excluding a and one from o to s excluding b.
  if (type == kPathNegate && arity == 1) {
    QVXTermSet forward;
    QVXTermSet inverse;
    negationPath(args[0], forward, inverse, false);
    // Every default graph is searched: together they are the default graph of the query.
    QVXTreePtr graphs = graphListNode(dataset);
    QVXTreePtr forwardPlan;
    QVXTreePtr inversePlan;
    // A direction without members gets no plan. With an empty exclusion set it would exclude
    // nothing and match statements the path never asked for, as in !(^b), which looks backwards
    // only.
    if (!forward.empty()) {
      QVXTreePtr excluded = QVXTree::initWithTypeValue(kTreeSet, std::move(forward), {});
      forwardPlan = planNode(kPlanNPSPath, nullptr, {start, excluded, end, graphs});
    }
    if (!inverse.empty()) {
      QVXTreePtr excluded = QVXTree::initWithTypeValue(kTreeSet, std::move(inverse), {});
      inversePlan = planNode(kPlanNPSPath, nullptr, {end, excluded, start, graphs});
    }
    if (forwardPlan && inversePlan) return planNode(kPlanUnion, nullptr, {forwardPlan, inversePlan});
    if (forwardPlan || inversePlan) return forwardPlan ? forwardPlan : inversePlan;
    logFormat("Cannot plan property path <%@ %@>: %@", start, end, path);
    return nullptr;
  }
  if ((type == kPathZeroOrOne || type == kPathZeroOrMore || type == kPathOneOrMore) && arity == 1) {
    // The two fresh variables stand for the ends of one step. The inner path is planned once
    // between them, and the real ends go into the plan's list beside them.
    QVXTreePtr first = termNode(BRVVariable::initWithValue(stringWithFormat(".zm%lu", bnodeCounter_++)));
    QVXTreePtr second = termNode(BRVVariable::initWithValue(stringWithFormat(".zm%lu", bnodeCounter_++)));
    QVXTreePtr inner = queryPlanForPath(args[0], first, second, dataset, model, optimize);
    if (!inner) return nullptr;
    const QVXTreeTypeName& planType = type == kPathZeroOrOne    ? kPlanZeroOrOnePath
                                      : type == kPathZeroOrMore ? kPlanZeroOrMorePath
                                                                : kPlanOneOrMorePath;
    // The positions carry the meaning: the real ends, then the step's ends, then the graphs.
    // Whatever reads the plan has to use the same order.
    QVXTreePtr list = QVXTree::initWithType(kTreeList, {start, end, first, second, graphListNode(dataset)});
    return planNode(planType, std::move(list), {std::move(inner)});
  }
  if (type == kPathInverse && arity == 1) {
    return queryPlanForPathAlgebra(pathNode(end, args[0], start), dataset, model, optimize);
  }
  if (type == kTreeNode) {
    // If there is no predicate or no triple can be made, control falls through to the failure
    // message at the end. Types not handled above and wrong member counts end there too.
    const BRVTermPtr* predicate = path->value().term();
    BRVTriplePtr triple = predicate ? BRVTriple::initWithSubject(*s, *predicate, *e) : nullptr;
    if (triple) {
      QVXTreePtr tripleNode = QVXTree::initWithTypeValue(kTreeTriple, BRVStatementPtr(std::move(triple)), {});
      QVXTreePtr plan = queryPlanForAlgebra(tripleNode, dataset, model, optimize, {});
      // Several default graphs are one merged graph to a path: a statement held by two of
      // them is one step, not two.
      if (plan && dataset.defaultGraphs().size() > 1) plan = planNode(kPlanDistinct, nullptr, {plan});
      return plan;
    }
  }
  logFormat("Cannot plan property path <%@ %@>: %@", start, end, path);
  return nullptr;
}

void QVXSimpleQueryPlanner::negationPath(const QVXTreePtr& path, QVXTermSet& forwardPredicates,
                                         QVXTermSet& inversePredicates, bool negate) {
  // A left-nested chain of alternatives is walked with a stack, first member first.
  std::vector<std::pair<const QVXTree*, bool>> stack{{path.get(), negate}};
  while (!stack.empty()) {
    auto [member, inverted] = stack.back();
    stack.pop_back();
    // A null member is skipped, so a malformed inverse or alternative adds nothing to either set.
    if (!member) continue;
    if (member->type() == kPathInverse) {
      // Each inverse flips the flag, so ^^p lands among the forward predicates again.
      stack.push_back({member->argument(0), !inverted});
    } else if (member->type() == kPathOr) {
      // The second member is pushed first so that the first is popped first.
      stack.push_back({member->argument(1), inverted});
      stack.push_back({member->argument(0), inverted});
    } else if (member->type() == kTreeNode) {
      if (const BRVTermPtr* iri = member->value().term(); iri && *iri)
        (inverted ? inversePredicates : forwardPredicates).insert(*iri);
    }
  }
}
