/*
 * Walks algebra and plan trees to collect either the terms a grouped query can project or the
 * graph plans and quads. Both walks keep an explicit stack and push arguments last to first, so
 * they are visited left to right without recursion. A receiver that is not a tree node gives no
 * set at all, which differs from an empty one.
 */
#include "Quarvex/Trees/QVXTreeObjectAnalyses.h"

#include <vector>

namespace {

const BRVTermPtr* termOf(const QVXTree* node) { return node ? node->value().term() : nullptr; }

}  // namespace

std::optional<QVXTermSet> qvx_projectableAggregateVariableswithExtendedVariables(const BRVObject* receiver,
                                                                                bool extendedVariables) {
  auto* root = dynamic_cast<const QVXTree*>(receiver);
  if (!root) return std::nullopt;
  QVXTermSet result;
  // Either a node to visit or a term to add, in the order a recursive walk would meet them.
  struct Entry {
    // One of the two pointers is set per entry. An entry without a term has its node dereferenced
    // unchecked, so arguments must not be null.
    const QVXTree* node;
    const BRVTermPtr* term;
  };
  std::vector<Entry> stack{{root, nullptr}};
  auto add = [&result](const BRVTermPtr* term) {
    if (term && *term) result.insert(*term);
  };
  while (!stack.empty()) {
    Entry entry = stack.back();
    stack.pop_back();
    if (entry.term) {
      add(entry.term);
      continue;
    }
    const QVXTree& node = *entry.node;
    // A group ends the descent. Grouping conditions ?a and an extension binding ?b add both terms;
    // other kinds of condition are passed over.
    if (node.type() == kAlgebraGroup) {
      // The grouped pattern and the aggregate list are not visited.
      const QVXTree* list = node.treeValue().get();
      const QVXTree* conditions = list ? list->argument(0) : nullptr;
      if (!conditions) continue;
      for (const auto& condition : conditions->arguments()) {
        if (condition->type() == kTreeNode) {
          add(termOf(condition.get()));
        } else if (condition->type() == kAlgebraExtend) {
          const QVXTree* pair = condition->treeValue().get();
          add(pair ? termOf(pair->argument(1)) : nullptr);
        }
      }
      continue;
    }
    const auto& args = node.arguments();
    // The bound term is pushed last, so it is added before anything below the extension. With the
    // flag off, only the arguments are walked and the bound term in the tree value stays unread.
    if (extendedVariables && node.type() == kAlgebraExtend) {
      for (size_t i = args.size(); i-- > 0;) stack.push_back({args[i].get(), nullptr});
      const QVXTree* pair = node.treeValue().get();
      if (const BRVTermPtr* bound = pair ? termOf(pair->argument(1)) : nullptr) stack.push_back({nullptr, bound});
      continue;
    }
    if (node.type() == kTreeNode) {
      add(termOf(&node));
      continue;
    }
    for (size_t i = args.size(); i-- > 0;) stack.push_back({args[i].get(), nullptr});
  }
  return result;
}

std::optional<QVXTermSet> qvx_projectableAggregateVariables(const BRVObject* receiver) {
  return qvx_projectableAggregateVariableswithExtendedVariables(receiver, true);
}

std::optional<QVXTreeSet> qvx_accessPatterns(const BRVObjectPtr& receiver) {
  auto root = std::dynamic_pointer_cast<const QVXTree>(receiver);
  if (!root) return std::nullopt;
  QVXTreeSet result;
  std::vector<QVXTreePtr> stack{root};
  while (!stack.empty()) {
    QVXTreePtr node = std::move(stack.back());
    stack.pop_back();
    if (node->type() == kPlanGraph || node->type() == kTreeQuad) {
      // Structurally equal matches are kept once. The node is moved from here, so its arguments
      // must not be read afterwards.
      result.insert(std::move(node));
      continue;
    }
    const auto& args = node->arguments();
    for (size_t i = args.size(); i-- > 0;) stack.push_back(args[i]);
  }
  return result;
}
