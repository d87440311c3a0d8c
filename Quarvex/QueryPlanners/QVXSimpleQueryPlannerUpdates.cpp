// Update operations: the branch of the entry for LOAD, ADD, COPY, MOVE, CLEAR, DROP,
// INSERT DATA, DELETE DATA, DELETE/INSERT ... WHERE, CREATE and requests of several
// operations. Graph management is planned as a DELETE/INSERT of its own.
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"
#include "Quarvex/Trees/QVXQueryPlan.h"

namespace {

// The value and the tree value are separate slots of a plan node. Some plans below carry a flag or
// a graph in the first while their parameters sit in the second.
QVXTreePtr plan(const QVXTreeTypeName& type, QVXTreeValue value, QVXTreePtr treeValue, QVXTreeList arguments) {
  return QVXQueryPlan::initWithType(type, std::move(value), std::move(treeValue), std::move(arguments));
}

QVXTreePtr termNode(const BRVTermPtr& term) { return QVXTree::initWithTypeValue(kTreeNode, term, {}); }

// A non-null result means that the parameter is a keyword such as DEFAULT or ALL. A graph named by
// a term gives null, and that is how the branches below tell the two apart.
const std::string* keywordOf(const QVXTree* node) {
  return node && node->type() == kTreeString ? node->value().string() : nullptr;
}

BRVTermPtr termOf(const QVXTree* node) {
  const BRVTermPtr* term = node ? node->value().term() : nullptr;
  return term ? *term : nullptr;
}

// The quad nodes of a list of statement nodes: a quad as it is, a triple once per default
// graph.
QVXTreeList quadNodes(const QVXTreeList& items, const BRVGraphList& defaultGraphs) {
  QVXTreeList quads;
  for (const QVXTreePtr& item : items) {
    // Items without a statement are dropped without a message. With default graphs d1 and d2 a
    // triple becomes two quads, and with no default graph it becomes none.
    const BRVStatementPtr* statement = item ? item->value().statement() : nullptr;
    if (!statement || !*statement) continue;
    if ((*statement)->isQuad()) {
      // A quad held in a node of another type is wrapped again, so the result consists of quad
      // nodes throughout.
      quads.push_back(item->type() == kTreeQuad ? item
                                                : QVXTree::initWithTypeValue(kTreeQuad, *statement, {}));
      continue;
    }
    for (const BRVTermPtr& graph : defaultGraphs)
      quads.push_back(QVXTree::initWithTypeValue(kTreeQuad, BRVQuad::quadFromTriple(**statement, graph), {}));
  }
  return quads;
}

// The variables of the generated graph-management patterns.
struct SPOG {
  // One SPOG serves every pattern of an operation. The templates and the WHERE part must share
  // these variables, or the matched values would not reach the statements to insert or delete.
  BRVTermPtr s = BRVVariable::initWithValue("s");
  BRVTermPtr p = BRVVariable::initWithValue("p");
  BRVTermPtr o = BRVVariable::initWithValue("o");
  BRVTermPtr g = BRVVariable::initWithValue("g");
};

// DEFAULT as a triple pattern, a graph as a quad pattern in that graph.
QVXTreePtr sidePattern(const QVXTree* side, const SPOG& v) {
  // Any keyword is taken as DEFAULT here. When the triple serves as an insertion template, the
  // modify branch spreads it over the default graphs through quadNodes.
  if (keywordOf(side)) {
    return QVXTree::initWithType(
        kTreeList, {QVXTree::initWithTypeValue(kTreeTriple, BRVTriple::initWithSubject(v.s, v.p, v.o), {})});
  }
  return QVXTree::initWithType(
      kTreeList, {QVXTree::initWithTypeValue(kTreeQuad, BRVQuad::initWithSubject(v.s, v.p, v.o, termOf(side)), {})});
}

}  // namespace

// Parameters come from the tree value, with the SILENT flag first; INSERT DATA, DELETE DATA,
// modify and sequences keep their parts in the arguments instead. Each branch returns its own
// plan, and nullptr means that the operation could not be planned.
QVXTreePtr QVXSimpleQueryPlanner::queryPlanForUpdateAlgebra(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                                            BRVModel& model, bool optimize,
                                                            const QVXQueryPlannerOptions& options) {
  const QVXTreeTypeName& type = algebra->type();
  const QVXTree* parameters = algebra->treeValue().get();
  // Yields null when the operation has no parameters at all, so a branch can test the one pointer.
  // Once it is non-null, parameters is known to be non-null as well.
  auto parameter = [&](size_t index) { return parameters ? parameters->argument(index) : nullptr; };
  const QVXTreePtr silentNode = parameters && !parameters->arguments().empty() ? parameters->arguments()[0]
                                                                              : termNode(BRVLiteral::falseLiteral());
  const BRVGraphList defaultGraphs = dataset.defaultGraphs();

  // A modify over generated templates, planned through the entry like a parsed one.
  auto plannedModify = [&](QVXTreePtr deletions, QVXTreePtr insertions, QVXTreePtr where) {
    QVXTreePtr modify = QVXTree::initWithType(kAlgebraModify, {std::move(deletions), std::move(insertions), std::move(where)});
    return queryPlanForAlgebra(modify, dataset, model, optimize, options);
  };
  // CREATE steps that leave the default graphs in place after they were dropped.
  auto recreateDefaultGraphs = [&](QVXTreeList& steps) {
    // A true literal fills the place that the SILENT flag has in other parameter lists.
    QVXTreePtr always = termNode(BRVLiteral::trueLiteral());
    for (const BRVTermPtr& graph : defaultGraphs)
      steps.push_back(plan(kPlanCreate, {}, QVXTree::initWithType(kTreeList, {always, termNode(graph)}), {}));
  };
  auto keywordGraphs = [&](const std::string& keyword) {
    // Anything but DEFAULT is treated as NAMED, so callers check the keyword before they ask.
    return keyword == "DEFAULT" ? defaultGraphs : dataset.availableGraphsFromModel(model);
  };

  if (type == kAlgebraLoad) {
    const QVXTree* source = parameter(1);
    if (!source) return nullptr;
    QVXTreePtr target;
    if (parameters->arguments().size() > 2) {
      target = parameters->arguments()[2];
    } else if (!defaultGraphs.empty()) {
      // Without a target the data goes to the first default graph alone, unlike inserted triples,
      // which are written to each of them.
      target = termNode(defaultGraphs.front());
    } else {
      logMessage("LOAD without INTO GRAPH needs a default graph");
      return nullptr;
    }
    return plan(kPlanLoad, {}, QVXTree::initWithType(kTreeList, {silentNode, parameters->arguments()[1], target}), {});
  }

  if (type == kAlgebraAdd || type == kAlgebraCopy || type == kAlgebraMove) {
    const QVXTree* source = parameter(1);
    const QVXTree* target = parameter(2);
    if (!source || !target) return nullptr;
    SPOG v;
    // Nothing is deleted; what matches in the source is inserted into the target. ADD g TO DEFAULT
    // matches ?s ?p ?o in g and inserts it as a triple.
    auto transfer = [&] {
      return plannedModify(QVXTree::initWithType(kTreeList, {}), sidePattern(target, v), sidePattern(source, v));
    };
    if (type == kAlgebraAdd) return transfer();
    // Copying or moving a graph onto itself must do nothing, because dropping the target first
    // would destroy the source before it was read. ADD has returned already, since it drops
    // nothing.
    if (source->isEqualTree(*target)) return plan(kPlanSequence, {}, nullptr, {});
    auto dropPlan = [&](const QVXTree* side) {
      if (keywordOf(side)) {
        QVXTreeList drops;
        for (const BRVTermPtr& graph : defaultGraphs) drops.push_back(plan(kPlanDrop, {}, termNode(graph), {}));
        return plan(kPlanSequence, {}, nullptr, std::move(drops));
      }
      // Comparing the pointers recovers which parameter the side is, as the plan needs the owning
      // pointer and not the raw one.
      return plan(kPlanDrop, {}, parameters->arguments()[side == source ? 1 : 2], {});
    };
    QVXTreePtr modify = transfer();
    if (!modify) return nullptr;
    // The order matters: the target is emptied first so that it ends with the source's statements
    // alone, then filled. MOVE drops the source last, after it has been read.
    QVXTreeList steps{dropPlan(target), modify};
    if (type == kAlgebraMove) steps.push_back(dropPlan(source));
    return plan(kPlanSequence, {}, nullptr, std::move(steps));
  }

  if (type == kAlgebraClear) {
    const std::string* keyword = keywordOf(parameter(1));
    SPOG v;
    auto clearGraph = [&](const BRVTermPtr& graph, bool mustExist) -> QVXTreePtr {
      // The same pattern is both the deletion template and the WHERE part, so every statement that
      // matches is deleted.
      QVXTreePtr pattern = QVXTree::initWithType(
          kTreeList, {QVXTree::initWithTypeValue(kTreeQuad, BRVQuad::initWithSubject(v.s, v.p, v.o, graph), {})});
      QVXTreePtr modify = plannedModify(pattern, QVXTree::initWithType(kTreeList, {}), pattern);
      if (!modify || !mustExist || modify->type() != kPlanModify) return modify;
      // The graph that must exist, unless SILENT, rides on the modify plan as its value.
      return plan(kPlanModify, graph, nullptr, modify->arguments());
    };
    if (keyword && *keyword == "ALL") {
      // The graph position is a variable too, so a single modify takes the place of one step per
      // graph.
      QVXTreePtr pattern = QVXTree::initWithType(
          kTreeList, {QVXTree::initWithTypeValue(kTreeQuad, BRVQuad::initWithSubject(v.s, v.p, v.o, v.g), {})});
      return plannedModify(pattern, QVXTree::initWithType(kTreeList, {}), pattern);
    }
    if (keyword && *keyword == "GRAPH") {
      BRVTermPtr graph = termOf(parameter(2));
      if (!graph) return nullptr;
      const BRVTerm* silent = termOf(silentNode.get()).get();
      // The cast depends on the isLiteral() test before it. A missing flag or one that is not a
      // literal counts as not silent, and the graph must then exist.
      bool isSilent = silent && silent->isLiteral() && static_cast<const BRVLiteral*>(silent)->booleanValue();
      return clearGraph(graph, !isSilent);
    }
    if (keyword && (*keyword == "NAMED" || *keyword == "DEFAULT")) {
      QVXTreeList steps;
      for (const BRVTermPtr& graph : keywordGraphs(*keyword)) {
        QVXTreePtr step = clearGraph(graph, false);
        // One graph that cannot be planned fails the whole CLEAR instead of leaving it partly
        // planned.
        if (!step) return nullptr;
        steps.push_back(step);
      }
      return plan(kPlanSequence, {}, nullptr, std::move(steps));
    }
    logMessage("returning nil query plan");
    return nullptr;
  }

  if (type == kAlgebraDrop) {
    const std::string* keyword = keywordOf(parameter(1));
    if (keyword && *keyword == "ALL") {
      // Default graphs are created again after the drop; the other way round they would be dropped
      // as well. For DROP NAMED, below, no graph is recreated.
      QVXTreeList steps{plan(kPlanDropAll, {}, nullptr, {})};
      recreateDefaultGraphs(steps);
      return plan(kPlanSequence, {}, nullptr, std::move(steps));
    }
    if (keyword && (*keyword == "NAMED" || *keyword == "DEFAULT")) {
      QVXTreeList steps;
      for (const BRVTermPtr& graph : keywordGraphs(*keyword)) steps.push_back(plan(kPlanDrop, {}, termNode(graph), {}));
      if (*keyword == "DEFAULT") recreateDefaultGraphs(steps);
      return plan(kPlanSequence, {}, nullptr, std::move(steps));
    }
    // The size is checked because the graph is taken by index from the list and not through
    // parameter().
    if (keyword && *keyword == "GRAPH" && parameters->arguments().size() > 2) {
      // The SILENT flag rides as the value: without it a graph that does not exist fails.
      return plan(kPlanDrop, termOf(silentNode.get()), parameters->arguments()[2], {});
    }
    logMessage("returning nil query plan");
    return nullptr;
  }

  if (type == kAlgebraInsertData || type == kAlgebraDeleteData) {
    QVXTreeList quads;
    // Triples are spread over the default graphs first, and each resulting quad then goes through
    // replaceVariablesWithBlanks. INSERT DATA and DELETE DATA differ in the plan type alone.
    for (const QVXTreePtr& quad : quadNodes(algebra->arguments(), defaultGraphs))
      quads.push_back(replaceVariablesWithBlanks(quad));
    return plan(type == kAlgebraInsertData ? kPlanInsertData : kPlanDeleteData, {}, nullptr, std::move(quads));
  }

  if (type == kAlgebraModify) {
    const QVXTreeList& args = algebra->arguments();
    // The arguments are deletions, insertions and WHERE, in that order. All three must be there,
    // though a null template list is allowed and counts as empty.
    if (args.size() < 3) return nullptr;
    QVXTreeList noItems;
    QVXTreePtr deletions =
        QVXTree::initWithType(kTreeList, quadNodes(args[0] ? args[0]->arguments() : noItems, defaultGraphs));
    // Insertions go through replaceVariablesWithBlanks, while the deletions above stay as
    // quadNodes made them.
    QVXTreePtr insertions = replaceVariablesWithBlanks(
        QVXTree::initWithType(kTreeList, quadNodes(args[1] ? args[1]->arguments() : noItems, defaultGraphs)));
    QVXTreePtr where = queryPlanForAlgebra(args[2], dataset, model, optimize, options);
    if (!where) return nullptr;
    return plan(kPlanModify, {}, nullptr, {deletions, insertions, where});
  }

  if (type == kAlgebraCreate) return plan(kPlanCreate, {}, algebra->treeValue(), {});

  if (type == kAlgebraSequence) {
    QVXTreeList steps;
    steps.reserve(algebra->arguments().size());
    for (const QVXTreePtr& operation : algebra->arguments()) {
      QVXTreePtr step = queryPlanForAlgebra(operation, dataset, model, optimize, options);
      // A request is planned completely or not at all, so one bad operation discards the steps
      // already made. A request without operations gives an empty sequence.
      if (!step) return nullptr;
      steps.push_back(step);
    }
    return plan(kPlanSequence, {}, nullptr, std::move(steps));
  }

  logFormat("cannot plan query algebra of type %@\n", algebra->treeTypeName());
  logMessage("returning nil query plan");
  return nullptr;
}
