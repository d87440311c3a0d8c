/*
 * Evaluates path plans, which connect two ends through a chain of steps or through one quad whose
 * predicate is not in an excluded set. For chains, the inner plan's rows are loaded into a
 * reachability structure first, and the search then starts from whichever end is bound. For
 * excluded predicates, the quads of each graph are read directly and filtered. Both ways gather
 * their rows in an insertion-ordered set before handing them out, and a malformed plan is logged
 * and answered with null.
 */
#include <tsl/ordered_set.h>

#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Quarvex/QueryEngines/QVXPathReachability.h"
#include "Quarvex/QueryEngines/QVXSimpleQueryEngine.h"

namespace {

// Path results are sets: a row found twice counts once.
using RowSet = tsl::ordered_set<BRVQueryBindings, BRVQueryBindingsHash>;

const BRVTermPtr& termOfNode(const QVXTree* node) {
  static const BRVTermPtr none;
  const BRVTermPtr* term = node ? node->value().term() : nullptr;
  return term ? *term : none;
}

// The set gives only const access to its elements, so the rows are copied, in the order they were
// first found.
QVXRows rowsOfSet(RowSet&& set) { return QVXRows(set.begin(), set.end()); }

// The graphs of a path plan: a list of graph nodes, or a single one.
std::vector<BRVTermPtr> graphsOfNode(const QVXTree* node) {
  std::vector<BRVTermPtr> graphs;
  if (!node) return graphs;
  // List members that hold no term are skipped, and a null node gives no graphs at all.
  if (node->type() == kTreeList) {
    for (const QVXTreePtr& member : node->arguments())
      if (const BRVTermPtr& graph = termOfNode(member.get())) graphs.push_back(graph);
  } else if (const BRVTermPtr& graph = termOfNode(node)) {
    graphs.push_back(graph);
  }
  return graphs;
}

// Every subject and object of the graphs, each once.
QVXTermSet nodesOfGraphs(BRVModel& model, const std::vector<BRVTermPtr>& graphs) {
  QVXTermSet nodes;
  for (const BRVTermPtr& graph : graphs) {
    model.enumerateQuadsMatchingSubject(nullptr, nullptr, nullptr, graph, [&](const BRVQuadPtr& quad) {
      nodes.insert(quad->subject());
      nodes.insert(quad->object());
    }, nullptr);
  }
  return nodes;
}

}  // namespace

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluatePathPlan(const QVXTree& plan, BRVModel& model,
                                                                bool includeZeroLengthResults,
                                                                bool includeMoreLengthResults) {
  const QVXTree* ends = plan.treeValue().get();
  const BRVTermPtr& s = termOfNode(ends ? ends->argument(0) : nullptr);
  const BRVTermPtr& e = termOfNode(ends ? ends->argument(1) : nullptr);
  const BRVTermPtr& v1 = termOfNode(ends ? ends->argument(2) : nullptr);
  const BRVTermPtr& v2 = termOfNode(ends ? ends->argument(3) : nullptr);
  // The first two ends may be constants or variables. The other two must be variables, because
  // they name the columns of the inner rows from which each step is read.
  if (!s || !e || !v1 || !v2 || !v1->isVariable() || !v2->isVariable() || plan.arguments().size() != 1) {
    logFormat("Malformed path plan %@", plan);
    return nullptr;
  }
  const std::string& sName = s->value();
  const std::string& eName = e->value();
  const bool sVariable = s->isVariable();
  const bool eVariable = e->isVariable();
  // When one variable stands at both ends, a row has a single column and only paths that return to
  // their start can match.
  const bool sameVariable = sVariable && eVariable && sName == eName;

  // The inner plan is evaluated once: its rows are the one-step connections.
  QVXPathReachability steps;
  for (const BRVQueryBindings& row : rowsOfPlan(plan.arguments()[0], model))
    steps.addStep(row.objectForKey(v1->value()), row.objectForKey(v2->value()));

  RowSet results;
  // Only variable ends get an entry, so with two constant ends a match is an empty row. With the
  // same variable at both ends only the first term is stored, so callers must pass equal terms.
  auto addPair = [&](const BRVTermPtr& from, const BRVTermPtr& to) {
    std::vector<BRVQueryBindings::Entry> entries;
    if (sVariable) entries.emplace_back(sName, from);
    if (eVariable && !sameVariable) entries.emplace_back(eName, to);
    results.insert(BRVQueryBindings(std::move(entries)));
  };

  // A path of length zero joins a term to itself. With two variables that means every node of the
  // graphs; a constant end matches itself even when no graph mentions it.
  if (includeZeroLengthResults) {
    if (sVariable && eVariable) {
      for (const BRVTermPtr& node : nodesOfGraphs(model, graphsOfNode(ends->argument(4)))) addPair(node, node);
    } else if (sVariable) {
      addPair(e, e);
    } else if (eVariable) {
      addPair(s, s);
    } else if (s->isEqualTerm(*e)) {
      results.insert(BRVQueryBindings());
    }
  }

  // Breadth-first from the bound end, or from every node with a step when neither is bound.
  const bool oneStepOnly = !includeMoreLengthResults;
  const uint32_t none = QVXPathReachability::kNoNode;
  if (!sVariable) {
    const uint32_t from = steps.nodeOfTerm(s);
    if (from != none) {
      if (eVariable) {
        for (uint32_t node : steps.reachableFrom(from, false, oneStepOnly)) addPair(s, steps.term(node));
      } else if (const uint32_t to = steps.nodeOfTerm(e); to != none) {
        // The search is given the wanted node as its target, which counts as reached only if it is
        // the last node found.
        std::vector<uint32_t> found = steps.reachableFrom(from, false, oneStepOnly, to);
        if (!found.empty() && found.back() == to) results.insert(BRVQueryBindings());
      }
    }
  } else if (!eVariable) {
    if (const uint32_t to = steps.nodeOfTerm(e); to != none)
      for (uint32_t node : steps.reachableFrom(to, true, oneStepOnly)) addPair(steps.term(node), e);
  } else {
    for (uint32_t from = 0; from < steps.nodeCount(); ++from) {
      if (!steps.hasSteps(from)) continue;
      const BRVTermPtr& start = steps.term(from);
      if (sameVariable) {
        // The start is its own target, so only cycles count. With steps a to b, b to a and b to c,
        // the longer search matches a and b but not c; with one step only, none of them match.
        std::vector<uint32_t> found = steps.reachableFrom(from, false, oneStepOnly, from);
        if (!found.empty() && found.back() == from) addPair(start, start);
      } else {
        // Steps a to b and b to c give the pairs a-b, a-c and b-c, or only a-b and b-c when one
        // step is allowed.
        for (uint32_t node : steps.reachableFrom(from, false, oneStepOnly)) addPair(start, steps.term(node));
      }
    }
  }
  return enumeratorWithRows(rowsOfSet(std::move(results)));
}

QVXQueryResultEnumerator QVXSimpleQueryEngine::evaluateNPSPathPlan(const QVXTree& plan, BRVModel& model) {
  // This variable catches each quad's predicate for the test below. SPARQL variable names cannot
  // contain a dot, so it cannot clash with one from the query.
  static const std::string kPredicateName = ".nps";
  const BRVTermPtr& from = termOfNode(plan.argument(0));
  const QVXTermSet* excluded = plan.argument(1) ? plan.argument(1)->value().termSet() : nullptr;
  const BRVTermPtr& to = termOfNode(plan.argument(2));
  if (!from || !excluded || !to || plan.arguments().size() != 4) {
    logFormat("Malformed path plan %@", plan);
    return nullptr;
  }
  const BRVTermPtr predicate = BRVVariable::initWithValue(kPredicateName);
  RowSet results;
  for (const BRVTermPtr& graph : graphsOfNode(plan.argument(3))) {
    model.enumerateBindingsMatchingSubject(from, predicate, to, graph, [&](const BRVQueryBindings& row) {
      BRVTermPtr property = row.objectForKey(kPredicateName);
      // Taking the predicate out makes rows with the same ends equal, so two allowed predicates
      // between a and b leave one row in the set.
      if (property && !excluded->count(property)) results.insert(row.removingObjectForKey(kPredicateName));
    }, nullptr);
  }
  return enumeratorWithRows(rowsOfSet(std::move(results)));
}
