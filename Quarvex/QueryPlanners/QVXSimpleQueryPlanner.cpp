/*
 * Rewrites a query or update algebra tree into a plan tree, working down recursively from
 * queryPlanForAlgebra. That method swaps blank nodes for variables, offers the tree to a model
 * that is itself a planner, and then builds the plan node here or hands the tree to a helper
 * chosen by its type. planJoin and planBGP call back into it for their children, so those go
 * through the same steps. For the operators built here, a null child plan makes the parent null
 * too. The counter varID_ is shared by all calls on one planner, which keeps generated variable
 * names apart.
 */
#include "Quarvex/QueryPlanners/QVXSimpleQueryPlanner.h"

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Quarvex/Trees/QVXQueryPlan.h"

// The map starts out empty rather than null, so bnodeMap() can be dereferenced before anyone calls
// setBnodeMap.
QVXSimpleQueryPlanner::QVXSimpleQueryPlanner() : bnodeMap_(std::make_shared<BnodeMap>()) {}
QVXSimpleQueryPlanner::~QVXSimpleQueryPlanner() = default;

namespace {

QVXTreePtr planNode(const QVXTreeTypeName& type, QVXTreeValue value, QVXTreePtr treeValue,
                    QVXTreeList arguments) {
  return QVXQueryPlan::initWithType(type, std::move(value), std::move(treeValue), std::move(arguments));
}

// Gates the last branch of the dispatch. An update type left out of this list would end in the
// "cannot plan" log and never reach queryPlanForUpdateAlgebra.
bool isUpdateAlgebraType(const QVXTreeTypeName& type) {
  return type == kAlgebraLoad || type == kAlgebraAdd || type == kAlgebraCopy || type == kAlgebraMove ||
         type == kAlgebraClear || type == kAlgebraDrop || type == kAlgebraInsertData ||
         type == kAlgebraDeleteData || type == kAlgebraModify || type == kAlgebraCreate ||
         type == kAlgebraSequence;
}

// Whether an EXISTS or NOT EXISTS node sits anywhere below, tree values included.
bool containsExists(const QVXTree& tree) {
  // An explicit stack keeps deep trees from using up the call stack. The starting node is tested
  // too, and null children are skipped, so the loop can dereference what it pops.
  std::vector<const QVXTree*> stack{&tree};
  while (!stack.empty()) {
    const QVXTree* node = stack.back();
    stack.pop_back();
    if (node->type() == kExprExists || node->type() == kExprNotExists) return true;
    for (const QVXTreePtr& argument : node->arguments())
      if (argument) stack.push_back(argument.get());
    if (node->treeValue()) stack.push_back(node->treeValue().get());
  }
  return false;
}

}  // namespace

// Gives back the same pointer when there is nothing to replace. queryPlanForAlgebra calls this on
// the whole tree before it descends, so a label used in two branches gets one variable and the
// branches still join on it. Renaming each branch separately would give the label two names and
// lose that link.
QVXTreePtr QVXSimpleQueryPlanner::replaceBlanksWithVariables(const QVXTreePtr& tree) {
  if (!tree) return tree;
  QVXTermSet blanks = tree->referencedBlanks();
  if (blanks.empty()) return tree;
  BRVReplacementMap map;
  for (const BRVTermPtr& blank : blanks) {
    // Counting up before use makes the first name ".b1" when varID_ is 0. The counter is not reset
    // between calls, so a later tree does not reuse names unless setVarID moves it back.
    ++varID_;
    map.set(blank, BRVVariable::initWithValue(stringWithFormat(".b%lu", varID_)));
  }
  return tree->copyTreeReplacingValues(map);
}

// Works from the prefix and not from a record of the earlier renaming: a blank node that became
// ".b7" comes back as "b7", whatever its label was before. Variables without the prefix stay as
// they are.
QVXTreePtr QVXSimpleQueryPlanner::replaceVariablesWithBlanks(const QVXTreePtr& tree) const {
  if (!tree) return tree;
  QVXTermSet variables = tree->inScopeVariables();
  if (variables.empty()) return tree;
  BRVReplacementMap map;
  for (const BRVTermPtr& variable : variables) {
    const std::string& name = variable->value();
    if (name.size() >= 2 && name.compare(0, 2, ".b") == 0)
      map.set(variable, BRVBlank::initWithValue("b" + name.substr(2)));
  }
  if (map.empty()) return tree;
  return tree->copyTreeReplacingValues(map);
}

std::optional<std::vector<BRVTriplePtr>> QVXSimpleQueryPlanner::statementsForTemplateAlgebra(
    const QVXTree& tree) const {
  // Walked with a stack: templates can be long lists.
  std::vector<BRVTriplePtr> statements;
  // The raw pointers on the stack are borrowed from the tree, which must outlive the walk.
  std::vector<const QVXTree*> stack{&tree};
  bool rootFailed = false;
  while (!stack.empty()) {
    const QVXTree* node = stack.back();
    stack.pop_back();
    const QVXTreeTypeName& type = node->type();
    if (type == kTreeList || type == kAlgebraBGP) {
      const QVXTreeList& args = node->arguments();
      // Children are pushed last to first because the stack pops the newest entry. For (t1, t2,
      // t3) the pushes are t3, t2, t1, so t1 is read first and template order is kept.
      for (size_t i = args.size(); i-- > 0;) stack.push_back(args[i].get());
    } else if (type == kTreeTriple) {
      const BRVStatementPtr* statement = node->value().statement();
      if (statement && *statement && !(*statement)->isQuad()) {
        statements.push_back(std::static_pointer_cast<const BRVTriple>(*statement));
      } else if (statement && *statement) {
        // A quad is reduced to a triple, so its graph does not reach the template.
        statements.push_back(BRVTriple::tripleFromQuad(**statement));
      }
    } else if (type == kAlgebraProject && node->argument(0)) {
      stack.push_back(node->argument(0));
    } else {
      logFormat("don't know how to extract triples from algebra: %@", node);
      // Only an unknown root makes the whole call fail. An unknown node further down is logged and
      // left out, while the triples around it are still collected.
      if (node == &tree) rootFailed = true;
    }
  }
  // No value means the template could not be read at all; an empty vector means it was read and
  // holds no triples.
  if (rootFailed) return std::nullopt;
  return statements;
}

// The caller must set ok to true first, since this method only ever turns it false. Test ok and
// not the returned pointer: a null tree gives null without being a failure.
QVXTreePtr QVXSimpleQueryPlanner::treeByPlanningSubTrees(const QVXTreePtr& tree, const BRVDataset& dataset,
                                                         BRVModel& model, bool optimize,
                                                         const QVXQueryPlannerOptions& options, bool& ok) {
  if (!tree) return nullptr;
  if (tree->type().isIdenticalTo(kExprExists) || tree->type().isIdenticalTo(kExprNotExists)) {
    QVXTreePtr pattern = tree->arguments().empty() ? nullptr : tree->arguments()[0];
    QVXTreePtr plan = pattern ? queryPlanForAlgebra(pattern, dataset, model, optimize, options) : nullptr;
    if (!plan) {
      // An EXISTS without a plan must not reach the evaluator: the operator fails.
      logFormat("Failed to plan EXISTS pattern: %@", pattern);
      ok = false;
      return nullptr;
    }
    // The node keeps its EXISTS or NOT EXISTS type, but its one argument is now a plan instead of
    // algebra.
    return QVXTree::initWithType(tree->type(), QVXTreeValue(), nullptr, {plan});
  }
  // Only nodes that hold an EXISTS below them need a copy.
  bool hasExists = containsExists(*tree);
  // Returning the input itself means untouched branches are shared between the algebra and the
  // plan, so neither side may change them in place.
  if (!hasExists) return tree;
  QVXTreeList arguments;
  arguments.reserve(tree->arguments().size());
  for (const QVXTreePtr& argument : tree->arguments()) {
    QVXTreePtr copy = treeByPlanningSubTrees(argument, dataset, model, optimize, options, ok);
    if (!ok) return nullptr;
    // A null argument is pushed as null, so the others keep their positions.
    arguments.push_back(copy);
  }
  QVXTreePtr treeValue = treeByPlanningSubTrees(tree->treeValue(), dataset, model, optimize, options, ok);
  if (!ok) return nullptr;
  QVXTree::Parts parts;
  parts.type = tree->type();
  parts.value = tree->value();
  parts.treeValue = treeValue;
  parts.arguments = std::move(arguments);
  return std::make_shared<QVXTree>(std::move(parts));
}

QVXTreePtr QVXSimpleQueryPlanner::queryPlanForAlgebra(const QVXTreePtr& given, const BRVDataset& dataset,
                                                      BRVModel& model, bool optimize,
                                                      const QVXQueryPlannerOptions& options) {
  // 1. Blank nodes become variables.
  QVXTreePtr algebra = replaceBlanksWithVariables(given);

  // 2. A model that plans for itself answers first.
  if (optimize && algebra) {
    // The test against this stops endless recursion if the model and the planner are the same
    // object.
    if (auto* planningModel = dynamic_cast<QVXQueryPlanner*>(&model);
        planningModel && planningModel != this) {
      // The options are copied so that the caller's map stays unchanged. The copy hands this
      // planner to the model; if the model returns null, planning goes on below with the original
      // options, and the model is asked again for each child that comes through this method.
      QVXQueryPlannerOptions modelOptions = options;
      modelOptions[std::string(kQVXQueryPlannerOptionKey)] = static_cast<QVXQueryPlanner*>(this);
      if (QVXTreePtr plan = planningModel->queryPlanForAlgebra(algebra, dataset, model, optimize, modelOptions))
        return plan;
    }
  }

  // 3.
  if (!algebra) {
    logMessage("trying to plan nil algebra");
    return nullptr;
  }

  // 4. Dispatch.
  const QVXTreeTypeName& type = algebra->type();
  const QVXTreeList& args = algebra->arguments();
  // An index past the end gives null, just like a child that cannot be planned, so callers need a
  // single check. A UNION with one argument fails this way.
  auto child = [&](size_t index) -> QVXTreePtr {
    return index < args.size() ? queryPlanForAlgebra(args[index], dataset, model, optimize, options) : nullptr;
  };
  // A node without a tree value gives null and leaves ok true, so only an EXISTS that cannot be
  // planned counts as failure.
  auto plannedTreeValue = [&](bool& ok) {
    return treeByPlanningSubTrees(algebra->treeValue(), dataset, model, optimize, options, ok);
  };
  // An operator of one argument: the child first, then (when it has one) the tree value.
  auto unary = [&](const char* arityMessage, const QVXTreeTypeName& planType, bool withTreeValue) -> QVXTreePtr {
    if (args.size() != 1) {
      logMessage(arityMessage);
      return nullptr;
    }
    QVXTreePtr plan = child(0);
    if (!plan) return nullptr;
    QVXTreePtr treeValue;
    if (withTreeValue) {
      bool ok = true;
      treeValue = plannedTreeValue(ok);
      if (!ok) return nullptr;
    }
    return planNode(planType, {}, treeValue, {plan});
  };

  // SPARQL lets REDUCED drop any number of duplicates, so dropping all of them with the DISTINCT
  // plan is a valid answer.
  if (type == kAlgebraDistinct || type == kAlgebraReduced)
    return unary("DISTINCT/REDUCED must be 1-ary", kPlanDistinct, false);
  if (type == kAlgebraConstruct) {
    // Argument 1 is the pattern and argument 0 the template. Only the pattern is planned; the
    // template is turned into a list of statements stored as the plan's value.
    QVXTreePtr pattern = child(1);
    if (!pattern) return nullptr;
    QVXTreeValue statements;
    if (!args.empty()) {
      // The renaming at the top also turned the template's blank nodes into variables. They must
      // become blank nodes again here, or the template would hold variables named ".bN" in their
      // place.
      QVXTreePtr templ = replaceVariablesWithBlanks(args[0]);
      // If the template cannot be read, the value stays default-constructed and the CONSTRUCT plan
      // is still returned.
      if (auto triples = statementsForTemplateAlgebra(*templ)) {
        QVXValueList list;
        list.reserve(triples->size());
        for (auto& triple : *triples) list.emplace_back(BRVStatementPtr(triple));
        statements = QVXTreeValue(std::move(list));
      }
    }
    return planNode(kPlanConstruct, std::move(statements), nullptr, {pattern});
  }
  if (type == kAlgebraAsk) return unary("ASK must be 1-ary", kPlanAsk, false);
  if (type == kAlgebraGroup) return unary("Group must be 1-ary", kPlanGroup, true);
  if (type == kAlgebraDataset) return queryPlanForDatasetAlgebra(algebra, dataset, model, optimize, options);
  if (type == kAlgebraService) return queryPlanForServiceAlgebra(algebra, dataset, model, optimize, options);
  if (type == kAlgebraGraph) return queryPlanForGraphAlgebra(algebra, dataset, model, optimize, options);
  if (type == kAlgebraUnion) {
    QVXTreePtr left = child(0);
    // The right side is not planned once the left has failed.
    QVXTreePtr right = left ? child(1) : nullptr;
    if (!left || !right) {
      logMessage("Failed to plan both sides of UNION");
      return nullptr;
    }
    return planNode(kPlanUnion, {}, nullptr, {left, right});
  }
  if (type == kAlgebraProject) {
    if (args.size() != 1) {
      logMessage("PROJECT must be 1-ary");
      return nullptr;
    }
    QVXTreePtr plan = child(0);
    if (!plan) {
      logMessage("Failed to plan PROJECT sub-plan");
      return nullptr;
    }
    bool ok = true;
    QVXTreePtr treeValue = plannedTreeValue(ok);
    return ok ? planNode(kPlanProject, {}, treeValue, {plan}) : nullptr;
  }
  if (type == kAlgebraJoin || type == kTreeList) return planJoin(algebra, dataset, model, optimize, options);
  if (type == kAlgebraMinus) {
    if (args.size() != 2) {
      logMessage("MINUS must be 2-ary");
      return nullptr;
    }
    QVXTreePtr left = child(0);
    QVXTreePtr right = left ? child(1) : nullptr;
    if (!left || !right) return nullptr;
    return planNode(kPlanMinus, QVXTreeValue("minus"), nullptr, {left, right});
  }
  if (type == kAlgebraLeftJoin) {
    if (args.size() != 2) {
      logMessage("LEFT JOIN must be 2-ary");
      return nullptr;
    }
    QVXTreePtr left = child(0);
    QVXTreePtr right = left ? child(1) : nullptr;
    if (!left || !right) {
      logMessage("Failed to plan both sides of LEFT JOIN");
      return nullptr;
    }
    // The join's tree value travels with the plan node, with any EXISTS pattern inside it already
    // planned.
    bool ok = true;
    QVXTreePtr treeValue = plannedTreeValue(ok);
    return ok ? planNode(kPlanNLLeftJoin, {}, treeValue, {left, right}) : nullptr;
  }
  // The group receives empty options, so the caller's options do not reach its items.
  if (type == kAlgebraBGP) return planBGP(args, dataset, model, optimize, {});
  if (type == kAlgebraFilter) return unary("FILTER must be 1-ary", kPlanFilter, true);
  if (type == kAlgebraExtend) {
    // Checked before unary so that the log also shows the offending tree; unary's own arity test
    // then passes.
    if (args.size() != 1) {
      logMessage("EXTEND must be 1-ary");
      logFormat("Extend: %@", algebra);
      return nullptr;
    }
    return unary("EXTEND must be 1-ary", kPlanExtend, true);
  }
  if (type == kAlgebraSlice) {
    if (args.size() < 3) {
      logFormat("cannot plan query algebra of type %@\n", algebra->treeTypeName());
      logMessage("returning nil query plan");
      return nullptr;
    }
    QVXTreePtr plan = child(0);
    // Arguments 1 and 2 are carried over as they are; only argument 0 is planned.
    return plan ? planNode(kPlanSlice, {}, nullptr, {plan, args[1], args[2]}) : nullptr;
  }
  if (type == kAlgebraOrderBy) {
    if (args.size() != 1) return nullptr;
    bool ok = true;
    // Here the tree value is planned before the child, the reverse of unary, so a bad EXISTS in
    // the ordering is found first.
    QVXTreePtr treeValue = plannedTreeValue(ok);
    if (!ok) return nullptr;
    QVXTreePtr plan = child(0);
    return plan ? planNode(kPlanOrder, {}, treeValue, {plan}) : nullptr;
  }
  if (type == kTreeQuad) {
    const BRVStatementPtr* statement = algebra->value().statement();
    // A node whose value is not a quad leaves the if-chain and ends at the "cannot plan" log
    // below.
    if (statement && *statement && (*statement)->isQuad())
      return planQuad(std::static_pointer_cast<const BRVQuad>(*statement), dataset, model, optimize, options);
  } else if (type == kTreeTriple) {
    return planTriple(algebra, dataset, model, optimize, options);
  } else if (type == kTreePath) {
    return queryPlanForPathAlgebra(algebra, dataset, model, optimize);
  } else if (type == kTreeResultSet) {
    // A result set is already data, so it serves as its own plan.
    return algebra;
  } else if (isUpdateAlgebraType(type)) {
    return queryPlanForUpdateAlgebra(algebra, dataset, model, optimize, options);
  }
  logFormat("cannot plan query algebra of type %@\n", algebra->treeTypeName());
  logMessage("returning nil query plan");
  return nullptr;
}

QVXTreePtr QVXSimpleQueryPlanner::planJoin(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                           BRVModel& model, bool optimize,
                                           const QVXQueryPlannerOptions& options) {
  const QVXTreeList& args = algebra->arguments();
  size_t n = args.size();
  // An empty list plans to no solutions, while an empty join plans to the identity, which leaves
  // whatever it is joined with unchanged.
  if (n == 0)
    return planNode(algebra->type() == kTreeList ? kPlanEmpty : kPlanJoinIdentity, {}, nullptr, {});
  if (n == 1) return queryPlanForAlgebra(args[0], dataset, model, optimize, options);
  if (n == 2) {
    QVXTreePtr left = queryPlanForAlgebra(args[0], dataset, model, optimize, options);
    QVXTreePtr right = left ? queryPlanForAlgebra(args[1], dataset, model, optimize, options) : nullptr;
    if (!left || !right) {
      logMessage("Failed to plan both sides of JOIN");
      return nullptr;
    }
    return joinPlanForPlans(left, right);
  }
  // Three or more operands are joined from the right: for (a, b, c) the plan starts as c, becomes
  // b with c, then a with that result. joinPlanForPlans may still swap the two sides at a step. A
  // null plan ends the loop at once.
  QVXTreePtr plan = queryPlanForAlgebra(args[n - 1], dataset, model, optimize, options);
  for (size_t i = n - 1; plan && i-- > 0;) {
    QVXTreePtr next = queryPlanForAlgebra(args[i], dataset, model, optimize, options);
    plan = next ? joinPlanForPlans(next, plan) : nullptr;
  }
  if (!plan) logFormat("Failed to plan both sides of %lu-way JOIN", n);
  return plan;
}

QVXTreePtr QVXSimpleQueryPlanner::planTriple(const QVXTreePtr& algebra, const BRVDataset& dataset,
                                             BRVModel& model, bool optimize,
                                             const QVXQueryPlannerOptions& options) {
  const BRVStatementPtr* statement = algebra->value().statement();
  if (!statement || !*statement) {
    logFormat("cannot plan query algebra of type %@\n", algebra->treeTypeName());
    logMessage("returning nil query plan");
    return nullptr;
  }
  BRVGraphList graphs = dataset.defaultGraphs();
  // With no default graph a triple has nowhere to match, so the plan is empty rather than null,
  // which would signal failure.
  if (graphs.empty()) return planNode(kPlanEmpty, {}, nullptr, {});
  QVXTreePtr plan;
  for (const BRVTermPtr& graph : graphs) {
    QVXTreePtr quadPlan = planQuad(BRVQuad::quadFromTriple(**statement, graph), dataset, model, optimize, options);
    // Unions nest to the left: graphs g1, g2 and g3 give ((q1, q2), q3). A single graph gives the
    // bare quad plan, which joinPlanForPlans can use in a hash join; the DISTINCT added for
    // several graphs falls back to a nested loop there.
    plan = plan ? planNode(kPlanUnion, {}, nullptr, {plan, quadPlan}) : quadPlan;
  }
  // Several default graphs are read as their merge: a triple two of them hold matches once.
  if (graphs.size() > 1) plan = planNode(kPlanDistinct, {}, nullptr, {plan});
  return plan;
}
