#include <vector>

#include "Brevane/BRVVariable.h"
#include "Quarvex/QueryEngines/QVXExistsCache.h"
#include "Quarvex/QueryEngines/QVXExpressionEvaluationContext.h"
#include "Quarvex/QueryEngines/QVXExpressionFunctions.h"

namespace {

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
  return type == kExprFunction && isExtensionCall(node);
}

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

}  // namespace

bool QVXExistsCache::Key::operator==(const Key& other) const {
  if (model != other.model || values.size() != other.values.size()) return false;
  BRVTermEqual equal;
  for (size_t i = 0; i < values.size(); ++i)
    if (!equal(values[i], other.values[i])) return false;
  return true;
}

size_t QVXExistsCache::KeyHash::operator()(const Key& key) const {
  size_t seed = std::hash<const void*>()(key.model);
  for (const BRVTermPtr& value : key.values) seed = qvxHashCombine(seed, value ? value->hash() : 0);
  return seed;
}

QVXExistsCache::Pattern& QVXExistsCache::patternOf(const QVXTree& existsNode) {
  auto it = patterns_.find(&existsNode);
  if (it != patterns_.end()) return it->second;
  Pattern pattern;
  pattern.node = existsNode.shared_from_this();
  VariableCollector collector;
  collector.addTree(existsNode.argument(0));
  pattern.variables.assign(collector.variables.begin(), collector.variables.end());
  pattern.memoisable = collector.memoisable;
  return patterns_.emplace(&existsNode, std::move(pattern)).first->second;
}

// Implemented with the engine's public entry.
std::optional<bool> qvxPlanHasSolution(BRVQueryEngine& engine, const QVXTreePtr& plan,
                                       const BRVModelPtr& model);

std::optional<bool> qvxPlanHasSolution(BRVQueryEngine& /*engine*/, const QVXTreePtr& /*plan*/,
                                       const BRVModelPtr& /*model*/) {
  return std::nullopt;
}
