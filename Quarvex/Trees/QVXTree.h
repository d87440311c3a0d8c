#pragma once

#include <tsl/ordered_map.h>
#include <tsl/ordered_set.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Brevane/BRVObject.h"
#include "Brevane/BRVTerm.h"
#include "Quarvex/Trees/QVXTreeTypeName.h"
#include "Quarvex/Trees/QVXTreeValue.h"

class QVXTree;
using QVXTreePtr = std::shared_ptr<const QVXTree>;
using QVXTreeList = std::vector<QVXTreePtr>;

struct QVXTreeHash {
  size_t operator()(const QVXTreePtr& node) const;
};
struct QVXTreeEqual {
  bool operator()(const QVXTreePtr& a, const QVXTreePtr& b) const;
};
struct QVXTreeLess {
  bool operator()(const QVXTreePtr& a, const QVXTreePtr& b) const;
};
// Sets of nodes keep insertion order.
using QVXTreeSet = tsl::ordered_set<QVXTreePtr, QVXTreeHash, QVXTreeEqual>;

// Annotations: key to value. Part of no printed form and of no comparison.
using QVXAnnotations = tsl::ordered_map<std::string, QVXTreeValue>;

// What kind of item evaluating a plan hands out.
enum class QVXPlanResultClass : uint8_t {
  Bindings,  // result rows (an ASK plan yields a single row)
  Triple,    // statements
  Number,    // a single success flag
};

// The node of every algebra, plan and expression tree: a type name, a value, a tree value,
// ordered arguments and a leaf flag.
//
// Nodes are immutable once built and shared by reference; build them bottom-up with the
// initialisers. Equality, hashing and order follow the structure (type text, leaf flag,
// value, tree value, arguments); the hash is computed when the node is made. The printed
// forms are for display and logs. Nothing here recurses along the input's depth: long
// left-leaning chains are walked, compared, copied, printed and freed with explicit stacks.
class QVXTree : public BRVRewriteable, public std::enable_shared_from_this<QVXTree> {
 public:
  // Everything a node is made of. Subclasses are built from the same parts. The
  // initialisers check them; code that builds parts itself must not put null arguments in.
  struct Parts {
    QVXTreeTypeName type;
    bool leaf = false;
    QVXTreeValue value;
    QVXTreePtr treeValue;
    QVXTreeList arguments;
    const void* ptr = nullptr;
    std::shared_ptr<const QVXAnnotations> annotations;
  };

  // Public for make_shared; build nodes with the initialisers.
  explicit QVXTree(Parts parts);
  ~QVXTree() override;
  QVXTree(const QVXTree&) = delete;
  QVXTree& operator=(const QVXTree&) = delete;

  // A plain node: null type, no value, tree value or arguments, not a leaf.
  static QVXTreePtr init();
  // The designated initialiser. Null (logged) when an argument is null, or when a TreeNode
  // has neither value nor tree value; a hash join without join variables (its value) is
  // logged and made.
  static QVXTreePtr initWithType(QVXTreeTypeName type, QVXTreeValue value, QVXTreePtr treeValue,
                                 QVXTreeList arguments);
  static QVXTreePtr initWithTypeValue(QVXTreeTypeName type, QVXTreeValue value, QVXTreeList arguments);
  static QVXTreePtr initWithTypeTreeValue(QVXTreeTypeName type, QVXTreePtr treeValue,
                                          QVXTreeList arguments);
  static QVXTreePtr initWithType(QVXTreeTypeName type, QVXTreeList arguments);
  static QVXTreePtr initLeafWithTypeValue(QVXTreeTypeName type, QVXTreeValue value);
  static QVXTreePtr initLeafWithTypeTreeValue(QVXTreeTypeName type, QVXTreePtr treeValue);

  bool leaf() const { return leaf_; }
  const QVXTreeTypeName& type() const { return type_; }
  // The type name as text; a custom plan node of a store may answer another name here.
  virtual std::string_view treeTypeName() const { return type_.text(); }
  const QVXTreeList& arguments() const { return arguments_; }
  const QVXTreePtr& treeValue() const { return treeValue_; }
  const QVXTreeValue& value() const { return value_; }
  const void* ptr() const { return ptr_; }
  // Never null; shared with the copies (it cannot change).
  const std::shared_ptr<const QVXAnnotations>& annotations() const;
  // A copy of this node with other annotations.
  QVXTreePtr copyWithAnnotations(QVXAnnotations annotations) const;
  // A copy of this node carrying a pointer (printed by the descriptions).
  QVXTreePtr copyWithPtr(const void* ptr) const;

  // The argument at `index`, or null.
  const QVXTree* argument(size_t index) const {
    return index < arguments_.size() ? arguments_[index].get() : nullptr;
  }

  // Copying and rewriting. Parts that nothing replaces are shared with the original, which
  // is never changed. A node equal to a key of the map becomes the replacement itself (in
  // argument and tree-value positions only a node can replace a node); terms are replaced
  // inside values, statements, lists, sets and VALUES rows.
  QVXTreePtr copy() const;
  BRVObjectPtr copyReplacingValues(const BRVReplacementMap& replacements) const override;
  // The same, for callers that need a node back: a root replaced by something other than
  // a node gives null.
  QVXTreePtr copyTreeReplacingValues(const BRVReplacementMap& replacements) const;
  BRVObjectPtr copyWithCanonicalization() const override;

  // Printed forms.
  std::string conciseDescription() const;
  std::string longDescription() const;
  // Concise for TreeNode, TreeQuad and TreeList, long otherwise; made once and kept.
  const std::string& description() const override;
  // Whether `description` is the concise form.
  virtual bool printsConcisely() const;
  // The description when it has been made already, else null.
  const std::string* cachedDescription() const { return description_.load(std::memory_order_acquire); }

  // Structural identity.
  bool isEqual(const BRVObject& other) const override;
  bool isEqualTree(const QVXTree& other) const;
  size_t hash() const override { return hash_; }
  // -1, 0 or 1; 0 exactly when the trees are equal.
  int64_t compare(const QVXTree& other) const;

  // Walks the tree in pre-order over the arguments. A prefix callback that sets `stop`
  // skips the node's arguments and its postfix call. Returns the result of the last
  // callback run at the root, or R{} when none ran.
  template <typename R>
  using Block = std::function<R(const QVXTree& node, const QVXTree* parent, uint64_t level, bool& stop)>;
  template <typename R = QVXTreeValue>
  R applyPrefixBlock(const std::type_identity_t<Block<R>>& prefix,
                     const std::type_identity_t<Block<R>>& postfix) const;

  // Analyses.
  QVXTermSet referencedBlanks() const;
  // Terms in scope whose kind is one of `classes`.
  QVXTermSet inScopeNodesOfClass(std::initializer_list<BRVTermType> classes) const;
  QVXTermSet inScopeNodesOfClassMask(unsigned classMask) const;
  QVXTermSet inScopeVariables() const;
  QVXTermSet nonAggregatedVariables() const;
  QVXPlanResultClass planResultClass() const;

  // The algebra as a SELECT * query for a remote endpoint, or none (logged) when the tree
  // holds a node that cannot be rendered.
  static std::optional<std::string> sparqlForAlgebra(const QVXTree& algebra);
  static std::optional<std::string> sparqlForAlgebra(const QVXTree& algebra, bool& isProjected,
                                                     uint64_t indentLevel);

 protected:
  // A node of this node's own class made from the parts; copies use it. Subclasses
  // override it (the initialiser macro below does). Nodes are made mutable and handed out
  // as const: the destructor takes long chains apart in place.
  virtual QVXTreePtr makeNode(Parts parts) const;

  // The designated initialiser's checks; none when the node must not be made.
  static std::optional<Parts> checkedParts(QVXTreeTypeName type, QVXTreeValue value,
                                           QVXTreePtr treeValue, QVXTreeList arguments);

 private:
  friend class QVXTreeCopier;
  friend class QVXTreeComparer;
  friend class QVXTreePrinter;

  QVXTreeTypeName type_;
  bool leaf_;
  const void* ptr_;
  QVXTreeValue value_;
  QVXTreePtr treeValue_;
  QVXTreeList arguments_;
  std::shared_ptr<const QVXAnnotations> annotations_;
  size_t hash_;
  mutable std::atomic<const std::string*> description_{nullptr};
};

// Declares a subclass's initialisers, so that they make nodes of that class.
#define QVX_TREE_SUBCLASS_INITIALISERS(Node)                                                        \
  static std::shared_ptr<const Node> init() { return std::make_shared<Node>(Parts{}); }           \
  static std::shared_ptr<const Node> initWithType(QVXTreeTypeName type, QVXTreeValue value,         \
                                                  QVXTreePtr treeValue, QVXTreeList arguments) {    \
    auto parts = checkedParts(type, std::move(value), std::move(treeValue), std::move(arguments));  \
    return parts ? std::make_shared<Node>(std::move(*parts)) : nullptr;                             \
  }                                                                                                 \
  QVXTreePtr makeNode(Parts parts) const override { return std::make_shared<Node>(std::move(parts)); } \
  static std::shared_ptr<const Node> initWithTypeValue(QVXTreeTypeName type, QVXTreeValue value,    \
                                                       QVXTreeList arguments) {                     \
    return initWithType(type, std::move(value), nullptr, std::move(arguments));                     \
  }                                                                                                 \
  static std::shared_ptr<const Node> initWithTypeTreeValue(QVXTreeTypeName type,                    \
                                                           QVXTreePtr treeValue,                    \
                                                           QVXTreeList arguments) {                 \
    return initWithType(type, QVXTreeValue(), std::move(treeValue), std::move(arguments));          \
  }                                                                                                 \
  static std::shared_ptr<const Node> initWithType(QVXTreeTypeName type, QVXTreeList arguments) {    \
    return initWithType(type, QVXTreeValue(), nullptr, std::move(arguments));                       \
  }                                                                                                 \
  static std::shared_ptr<const Node> initLeafWithTypeValue(QVXTreeTypeName type,                    \
                                                           QVXTreeValue value) {                    \
    auto parts = checkedParts(type, std::move(value), nullptr, {});                                 \
    if (!parts) return nullptr;                                                                     \
    parts->leaf = true;                                                                             \
    return std::make_shared<Node>(std::move(*parts));                                               \
  }                                                                                                 \
  static std::shared_ptr<const Node> initLeafWithTypeTreeValue(QVXTreeTypeName type,                \
                                                               QVXTreePtr treeValue) {              \
    auto parts = checkedParts(type, QVXTreeValue(), std::move(treeValue), {});                      \
    if (!parts) return nullptr;                                                                     \
    parts->leaf = true;                                                                             \
    return std::make_shared<Node>(std::move(*parts));                                               \
  }

template <typename R>
R QVXTree::applyPrefixBlock(const std::type_identity_t<Block<R>>& prefix,
                            const std::type_identity_t<Block<R>>& postfix) const {
  struct Frame {
    const QVXTree* node;
    const QVXTree* parent;
    uint64_t level;
    bool post;
  };
  R rootResult{};
  std::vector<Frame> stack{{this, nullptr, 0, false}};
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    bool stop = false;
    if (frame.post) {
      R result = postfix(*frame.node, frame.parent, frame.level, stop);
      if (frame.node == this && frame.level == 0) rootResult = std::move(result);
      continue;
    }
    if (prefix) {
      R result = prefix(*frame.node, frame.parent, frame.level, stop);
      if (frame.level == 0) rootResult = std::move(result);
      if (stop) continue;
    }
    if (postfix) stack.push_back({frame.node, frame.parent, frame.level, true});
    const auto& args = frame.node->arguments_;
    for (size_t i = args.size(); i-- > 0;) {
      if (args[i]) stack.push_back({args[i].get(), frame.node, frame.level + 1, false});
    }
  }
  return rootResult;
}
