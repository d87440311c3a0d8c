/*
 * Analyses the pattern of an EXISTS node once and keeps the result for later rows. patternOf walks
 * the plan with VariableCollector to list its variables and to see whether answers may be
 * remembered, then asks isDecorrelatable whether the plan can run once without the row's values.
 * Key and its hash identify a row by the values it gives those variables, in the order patternOf
 * fixed.
 */
#include <vector>

#include "Brevane/BRVVariable.h"
#include "Quarvex/QueryEngines/QVXExistsCache.h"
#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"
#include "Quarvex/QueryEngines/QVXExpressionFunctions.h"

namespace {

// A call without a name counts as an extension, the cautious choice, since then nothing is
// remembered for it.
bool isExtensionCall(const QVXTree& node) {
  const BRVTerm* iri = node.value().termObject();
  return !iri || !iri->value().starts_with(xsd::kNamespace);
}

// Whether evaluating the node twice may give different answers.
bool isVolatile(const QVXTree& node) {
  const QVXTreeTypeName& type = node.type();
  if (type == kPlanService || type == kExprRand || type == kExprNow || type == kExprUUID ||
      type == kExprStrUUID || type == kExprBNode)
    return true;
  // Casts depend on their argument alone, but nothing is known about an extension function, so it
  // has to be called again each time.
  return type == kExprFunction && isExtensionCall(node);
}

// Collects the variables of a tree, those of nested patterns included, and clears `memoisable` on
// meeting a volatile node. It works from an explicit stack, so deep argument chains do not use up
// the call stack; nodes found inside values are pushed on the same stack and visited later.
class VariableCollector {
 public:
  void addTree(const QVXTree* root) {
    std::vector<const QVXTree*> stack{root};
    while (!stack.empty()) {
      const QVXTree* node = stack.back();
      stack.pop_back();
      if (!node) continue;
      if (isVolatile(*node)) memoisable = false;
      addValue(node->value(), stack);
      if (node->treeValue()) stack.push_back(node->treeValue().get());
      for (const QVXTreePtr& argument : node->arguments()) stack.push_back(argument.get());
    }
  }

  QVXTermSet variables;
  bool memoisable = true;

 private:
  void addTerm(const BRVTermPtr& term) {
    if (term && term->isVariable()) variables.insert(term);
  }
  void addValue(const QVXTreeValue& value, std::vector<const QVXTree*>& stack) {
    if (const BRVTermPtr* term = value.term()) {
      addTerm(*term);
    } else if (const BRVStatementPtr* statement = value.statement()) {
      if (*statement)
        for (const BRVTermPtr& term : (*statement)->allValues()) addTerm(term);
    } else if (const QVXValueList* list = value.list()) {
      for (const QVXTreeValue& item : *list) addValue(item, stack);
    } else if (const QVXTermSet* set = value.termSet()) {
      for (const BRVTermPtr& term : *set) addTerm(term);
    } else if (const QVXValuesRow* row = value.valuesRow()) {
      for (const auto& [variable, node] : *row) {
        addTerm(variable);
        if (node) stack.push_back(node.get());
      }
    } else if (const QVXTreePtr* node = value.node()) {
      stack.push_back(node->get());
    }
  }
};

// Whether the plan is made of quad patterns, inner joins, unions, the join identity and the
// empty plan, with filters (and join conditions) only over variables that the quads below
// them bind in every solution. `bound` receives the variables bound in every solution.
bool isDecorrelatable(const QVXTree& node, QVXTermSet& bound) {
  const QVXTreeTypeName& type = node.type();
  // Refers to `bound` as it stands when called, so the inputs must have been examined first. A
  // missing condition passes.
  auto conditionIsLocal = [&](const QVXTree* condition) {
    if (!condition) return true;
    VariableCollector collector;
    collector.addTree(condition);
    if (!collector.memoisable) return false;
    // A nested pattern would see the solution's bindings instead of the row's.
    std::vector<const QVXTree*> stack{condition};
    while (!stack.empty()) {
      const QVXTree* c = stack.back();
      stack.pop_back();
      if (c->type() == kExprExists || c->type() == kExprNotExists) return false;
      for (const QVXTreePtr& argument : c->arguments()) stack.push_back(argument.get());
    }
    // A variable not bound here could take its value from the row, which a run without the row
    // cannot supply.
    for (const BRVTermPtr& variable : collector.variables)
      if (!bound.count(variable)) return false;
    return true;
  };
  if (type == kTreeQuad) {
    const BRVStatementPtr* statement = node.value().statement();
    if (!statement || !*statement) return false;
    for (const BRVTermPtr& term : (*statement)->allValues())
      if (term && term->isVariable()) bound.insert(term);
    return true;
  }
  if (type == kPlanJoinIdentity || type == kPlanEmpty) return true;
  if (type == kPlanHashJoin || type == kPlanNLjoin) {
    for (const QVXTreePtr& argument : node.arguments())
      if (!argument || !isDecorrelatable(*argument, bound)) return false;
    return type == kPlanHashJoin || conditionIsLocal(node.treeValue().get());
  }
  if (type == kPlanUnion) {
    // A solution comes from just one branch, so only variables bound in all of them are certain:
    // branches binding {a, b} and {b, c} leave {b}. The optional tells "no branch yet" from
    // "nothing in common", which later branches must not refill.
    std::optional<QVXTermSet> common;
    for (const QVXTreePtr& argument : node.arguments()) {
      QVXTermSet branch;
      if (!argument || !isDecorrelatable(*argument, branch)) return false;
      if (!common) {
        common = branch;
      } else {
        QVXTermSet both;
        for (const BRVTermPtr& v : *common)
          if (branch.count(v)) both.insert(v);
        common = both;
      }
    }
    if (common) bound.insert(common->begin(), common->end());
    return true;
  }
  if (type == kPlanFilter) {
    if (node.arguments().size() != 1 || !node.arguments()[0]) return false;
    if (!isDecorrelatable(*node.arguments()[0], bound)) return false;
    return conditionIsLocal(node.treeValue().get());
  }
  // Any other operator might depend on the row's values in a way not examined here, so it is
  // refused.
  return false;
}

}  // namespace

bool QVXExistsCache::Key::operator==(const Key& other) const {
  // Models are compared by address, not by content.
  if (model != other.model || values.size() != other.values.size()) return false;
  BRVTermEqual equal;
  for (size_t i = 0; i < values.size(); ++i)
    if (!equal(values[i], other.values[i])) return false;
  return true;
}

size_t QVXExistsCache::KeyHash::operator()(const Key& key) const {
  size_t seed = std::hash<const void*>()(key.model);
  // An unbound variable is a null entry and hashes as 0. Terms that BRVTermEqual calls equal must
  // have equal hashes, or lookups would miss them.
  for (const BRVTermPtr& value : key.values) seed = qvxHashCombine(seed, value ? value->hash() : 0);
  return seed;
}

QVXExistsCache::Pattern& QVXExistsCache::patternOf(const QVXTree& existsNode) {
  auto it = patterns_.find(&existsNode);
  if (it != patterns_.end()) return it->second;
  Pattern pattern;
  // Entries are found by node address. Owning the node keeps that address from being reused for
  // another tree while the entry exists. The node must itself be owned by a shared pointer.
  pattern.node = existsNode.shared_from_this();
  VariableCollector collector;
  collector.addTree(existsNode.argument(0));
  // Copied once from the set, so position i means the same variable in every key and mask of this
  // pattern.
  pattern.variables.assign(collector.variables.begin(), collector.variables.end());
  pattern.memoisable = collector.memoisable;
  QVXTermSet bound;
  // The limit of 64 comes from the mask, a 64-bit integer with one bit per variable.
  pattern.decorrelatable = pattern.memoisable && pattern.variables.size() <= 64 && existsNode.argument(0) &&
                           isDecorrelatable(*existsNode.argument(0), bound);
  // evaluateExists holds this reference while nested evaluations may add more patterns, so the
  // container must not move its elements when it grows.
  return patterns_.emplace(&existsNode, std::move(pattern)).first->second;
}

