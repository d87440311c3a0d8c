/*
 * Builds, copies, compares, prints and analyses the nodes of query trees, and passes algebra trees
 * to the renderer for SPARQL text. The factories check a Parts record before a node is made from
 * it, and the node's hash is fixed at construction, so comparison can reject different trees early
 * and copies can share unchanged subtrees. The walks down arguments and tree values keep explicit
 * stacks instead of recursing, so deep trees do not use up the call stack. The printed form is
 * filled in later, once, through an atomic pointer.
 */
#include "Quarvex/Trees/QVXTree.h"

#include <algorithm>
#include <functional>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTermOrder.h"
#include "Brevane/BRVTriple.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Format.h"
#include "Quarvex/Trees/QVXAlgebraRenderer.h"
#include "Quarvex/Trees/QVXTreePrinter.h"

using Index = QVXTreeTypeIndex;

namespace {

// The statement's terms in the order subject, predicate, object (and graph), without
// collecting them first.
template <typename F>
void forEachTerm(const BRVStatement& statement, F f) {
  f(statement.subject());
  f(statement.predicate());
  f(statement.object());
  // The graph is passed on for quads alone, so a callback sees three terms for a triple and four
  // for a quad.
  if (statement.isQuad()) f(statement.graph());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

namespace {

// One shared empty map stands in for all nodes without annotations. The local static is created on
// first use, and the language makes that initialisation thread-safe.
const std::shared_ptr<const QVXAnnotations>& emptyAnnotations() {
  static const auto empty = std::make_shared<const QVXAnnotations>();
  return empty;
}

}  // namespace

QVXTree::QVXTree(Parts parts)
    : type_(parts.type),
      leaf_(parts.leaf),
      ptr_(parts.ptr),
      value_(std::move(parts.value)),
      treeValue_(std::move(parts.treeValue)),
      arguments_(std::move(parts.arguments)),
      annotations_(std::move(parts.annotations)) {
  // Hash from the members already moved in; the children's hashes are cached, so this
  // costs one step per argument and no walk.
  size_t h = type_.hash();
  // The small constants mark the leaf flag and absent children. `ptr_` and `annotations_` stay out
  // of the hash because comparison ignores them too: nodes that differ only there are equal and
  // must hash alike.
  h = qvxHashCombine(h, leaf_ ? 1 : 2);
  h = qvxHashCombine(h, value_.hash());
  h = qvxHashCombine(h, treeValue_ ? treeValue_->hash() : 3);
  for (const auto& argument : arguments_) h = qvxHashCombine(h, argument ? argument->hash() : 4);
  hash_ = qvxHashCombine(h, arguments_.size());
}

QVXTree::~QVXTree() {
  delete description_.load(std::memory_order_acquire);
  // Freeing a long chain through the shared pointers' destructors would recurse once per
  // level. Children that only this node holds, and that have children of their own, are
  // taken apart here instead, one at a time.
  std::vector<QVXTreePtr> pending;
  // Moves out of a node those children whose own destruction could go deeper. For a chain a, b, c,
  // destroying a queues b; taking b apart queues c, and b then dies with an empty slot where c
  // was, so the nesting does not grow with the chain.
  auto takeApart = [&pending](QVXTree& node) {
    auto keep = [&pending](QVXTreePtr& child) {
      // A child that someone else also holds must stay whole; dropping this node's reference to it
      // is enough.
      if (!child || child.use_count() != 1) return;
      const QVXTree& c = *child;
      // A child with no children to release can be left to the ordinary destructor.
      if (c.arguments_.empty() && !c.treeValue_ && !c.value_.node()) return;
      pending.push_back(std::move(child));
    };
    for (auto& argument : node.arguments_) keep(argument);
    keep(node.treeValue_);
    if (const QVXTreePtr* valueNode = node.value_.node()) {
      // The pointer is copied out and the value cleared before `keep` looks at the use count;
      // otherwise this node's own reference would be counted and the child would look shared.
      QVXTreePtr child = *valueNode;
      node.value_ = QVXTreeValue();
      keep(child);
    }
  };
  takeApart(*this);
  while (!pending.empty()) {
    QVXTreePtr node = std::move(pending.back());
    pending.pop_back();
    if (node.use_count() == 1) takeApart(const_cast<QVXTree&>(*node));
  }
}

// Gathers the members for the factories. A null argument or a kTreeNode with neither value nor
// tree value gives none, which the factories turn into a null pointer. A hash join without
// variables is only logged and still yields parts.
std::optional<QVXTree::Parts> QVXTree::checkedParts(QVXTreeTypeName type, QVXTreeValue value,
                                                    QVXTreePtr treeValue, QVXTreeList arguments) {
  // Arguments are nodes by type, so only missing ones need catching.
  for (const auto& argument : arguments) {
    if (!argument) {
      logMessage("NULL node argument passed to brv_new_tree");
      return std::nullopt;
    }
  }
  // A hash join carries its join variables as its value, a set that is never empty.
  if (type == kPlanHashJoin) {
    const QVXTermSet* joinVariables = value.termSet();
    if (!joinVariables || joinVariables->empty()) logMessage("hashjoin without join variables\n");
  }
  if (type == kTreeNode && value.isNone() && !treeValue) {
    logMessage("TreeNode without node!");
    return std::nullopt;
  }
  Parts parts;
  parts.type = std::move(type);
  parts.value = std::move(value);
  parts.treeValue = std::move(treeValue);
  parts.arguments = std::move(arguments);
  return parts;
}

QVXTreePtr QVXTree::init() { return std::make_shared<QVXTree>(Parts{}); }

QVXTreePtr QVXTree::initWithType(QVXTreeTypeName type, QVXTreeValue value, QVXTreePtr treeValue,
                                 QVXTreeList arguments) {
  auto parts = checkedParts(std::move(type), std::move(value), std::move(treeValue), std::move(arguments));
  return parts ? std::make_shared<QVXTree>(std::move(*parts)) : nullptr;
}

QVXTreePtr QVXTree::initWithTypeValue(QVXTreeTypeName type, QVXTreeValue value, QVXTreeList arguments) {
  return initWithType(std::move(type), std::move(value), nullptr, std::move(arguments));
}

QVXTreePtr QVXTree::initWithTypeTreeValue(QVXTreeTypeName type, QVXTreePtr treeValue,
                                          QVXTreeList arguments) {
  return initWithType(std::move(type), QVXTreeValue(), std::move(treeValue), std::move(arguments));
}

QVXTreePtr QVXTree::initWithType(QVXTreeTypeName type, QVXTreeList arguments) {
  return initWithType(std::move(type), QVXTreeValue(), nullptr, std::move(arguments));
}

QVXTreePtr QVXTree::initLeafWithTypeValue(QVXTreeTypeName type, QVXTreeValue value) {
  auto parts = checkedParts(std::move(type), std::move(value), nullptr, {});
  if (!parts) return nullptr;
  // The flag has to be set in the parts, because the constructor hashes it and the hash is not
  // computed again.
  parts->leaf = true;
  return std::make_shared<QVXTree>(std::move(*parts));
}

QVXTreePtr QVXTree::initLeafWithTypeTreeValue(QVXTreeTypeName type, QVXTreePtr treeValue) {
  auto parts = checkedParts(std::move(type), QVXTreeValue(), std::move(treeValue), {});
  if (!parts) return nullptr;
  parts->leaf = true;
  return std::make_shared<QVXTree>(std::move(*parts));
}

// Called on the source node by the copier, copyWithAnnotations and copyWithPtr, so the class of a
// copy is decided here; this one builds a plain QVXTree.
QVXTreePtr QVXTree::makeNode(Parts parts) const { return std::make_shared<QVXTree>(std::move(parts)); }

const std::shared_ptr<const QVXAnnotations>& QVXTree::annotations() const {
  return annotations_ ? annotations_ : emptyAnnotations();
}

namespace {

// Copies the members but not the subtrees: the children in the parts are the same shared nodes.
// Callers overwrite one field and build a new node from the rest.
QVXTree::Parts partsOf(const QVXTree& node) {
  QVXTree::Parts parts;
  parts.type = node.type();
  parts.leaf = node.leaf();
  parts.value = node.value();
  parts.treeValue = node.treeValue();
  parts.arguments = node.arguments();
  parts.ptr = node.ptr();
  parts.annotations = node.annotations();
  return parts;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Copying and rewriting

class QVXTreeCopier {
 public:
  // The two modes exclude each other: when canonicalizing, the replacement map is not consulted
  // and may be null; otherwise it has to be given, even if empty.
  QVXTreeCopier(const BRVReplacementMap* replacements, bool canonicalize)
      : replacements_(replacements), canonicalize_(canonicalize) {}

  // The rewritten root: a node, or (when the root itself is replaced) any object.
  BRVObjectPtr rewrite(const QVXTree& root) {
    // Null when no shared pointer owns the root. There is then no pointer to hand back, so
    // `finish` builds a new root even if nothing changed. Frames point at this local, which
    // outlives the stack.
    QVXTreePtr owner = root.weak_from_this().lock();
    std::vector<Frame> stack;
    std::vector<BRVObjectPtr> results;
    // The root, like the node value of a node, may be replaced by any object.
    stack.push_back({&root, owner ? &owner : nullptr, false, true});
    while (!stack.empty()) {
      Frame frame = stack.back();
      stack.pop_back();
      const QVXTree& node = *frame.node;
      // Second visit: the results of all children now lie at the end of `results`. `finish` takes
      // them off before its own result is pushed.
      if (frame.expanded) {
        results.push_back(finish(node, frame.owner, results));
        continue;
      }
      if (BRVObjectPtr hit = lookup(node)) {
        // A replacement is used as it is and not searched for further replacements. In an argument
        // or tree value position only a tree fits; any other hit is ignored there and the node's
        // children are rewritten as usual.
        if (frame.anyObject || std::dynamic_pointer_cast<const QVXTree>(hit)) {
          results.push_back(std::move(hit));
          continue;
        }
      }
      // The node goes back on the stack below its children, which are pushed in reverse. With
      // arguments A and B and tree value T the stack reads, from the top, A, B, T, node, so the
      // results arrive as A, B, T. `finish` relies on this order, with the value node last.
      stack.push_back({frame.node, frame.owner, true, frame.anyObject});
      if (const QVXTreePtr* valueNode = node.value_.node()) stack.push_back({valueNode->get(), valueNode, false, true});
      if (node.treeValue_) stack.push_back({node.treeValue_.get(), &node.treeValue_, false, false});
      for (size_t i = node.arguments_.size(); i-- > 0;)
        stack.push_back({node.arguments_[i].get(), &node.arguments_[i], false, false});
    }
    return results.empty() ? nullptr : results.back();
  }

  // A value with the terms inside it replaced; `changed` tells whether anything was.
  QVXTreeValue rewriteValue(const QVXTreeValue& value, bool& changed) {
    using Kind = QVXTreeValue::Kind;
    // `changed` is only ever raised, never cleared, so one flag can gather several calls: the list
    // and set loops pass the same `any` for each item, and `finish` passes a flag that its
    // arguments may already have raised.
    switch (value.kind()) {
      case Kind::Term: {
        const BRVTermPtr& term = *value.term();
        if (canonicalize_) {
          BRVObjectPtr c = term->copyWithCanonicalization();
          // A term that is already canonical returns the original value without raising the flag,
          // which lets the node around it be shared instead of rebuilt.
          if (!c || c->isEqual(*term)) return value;
          changed = true;
          return asValue(c, value);
        }
        if (const BRVObjectPtr* hit = replacements_->find(*term)) {
          changed = true;
          return asValue(*hit, value);
        }
        return value;
      }
      case Kind::Statement: {
        const BRVStatementPtr& statement = *value.statement();
        BRVObjectPtr result;
        if (canonicalize_) {
          result = statement->copyWithCanonicalization();
          if (!result || result->isEqual(*statement)) return value;
        } else {
          // A replacement for the whole statement wins over replacements for its terms.
          if (const BRVObjectPtr* hit = replacements_->find(*statement)) {
            result = *hit;
          } else {
            // The terms are looked up first, so that a statement without any hit is neither copied
            // nor reported as changed.
            bool touched = false;
            forEachTerm(*statement, [&](const BRVTermPtr& term) {
              if (term && replacements_->find(*term)) touched = true;
            });
            if (!touched) return value;
            result = statement->copyReplacingValues(*replacements_);
          }
        }
        changed = true;
        return asValue(result, value);
      }
      case Kind::List: {
        bool any = false;
        QVXValueList items;
        items.reserve(value.list()->size());
        for (const auto& item : *value.list()) items.push_back(rewriteValue(item, any));
        // The rebuilt list is dropped when no item changed, and the original value goes back.
        if (!any) return value;
        changed = true;
        return QVXTreeValue(std::move(items));
      }
      case Kind::TermSet: {
        bool any = false;
        QVXTermSet set;
        for (const BRVTermPtr& term : *value.termSet()) {
          QVXTreeValue rewritten = rewriteValue(QVXTreeValue(term), any);
          const BRVTermPtr* t = rewritten.term();
          // A replacement that is not a term cannot be a set member, so the old term stays. Terms
          // that become the same collapse: {?a, ?b} with ?b replaced by ?a ends as {?a}.
          set.insert(t ? *t : term);
        }
        if (!any) return value;
        changed = true;
        return QVXTreeValue(std::move(set));
      }
      case Kind::ValuesRow: {
        bool any = false;
        std::vector<std::pair<BRVTermPtr, QVXTreePtr>> entries;
        // Only the nodes of a row are rewritten; the variables that key them stay as they are, and
        // a null node stays null.
        for (const auto& [variable, node] : *value.valuesRow()) {
          QVXTreePtr rewritten = node;
          if (node) {
            QVXTreeCopier inner(replacements_, canonicalize_);
            rewritten = std::dynamic_pointer_cast<const QVXTree>(inner.rewrite(*node));
            if (!rewritten) rewritten = node;
            // An untouched node comes back as the very pointer that owns it, so comparing pointers
            // is enough to detect a change.
            if (rewritten != node) any = true;
          }
          entries.emplace_back(variable, rewritten);
        }
        if (!any) return value;
        changed = true;
        return QVXTreeValue(QVXValuesRow(std::move(entries)));
      }
      case Kind::Node: {
        // Nodes inside lists; the node value of a node is handled by the walk itself.
        const QVXTreePtr& node = *value.node();
        QVXTreeCopier inner(replacements_, canonicalize_);
        BRVObjectPtr rewritten = inner.rewrite(*node);
        if (!rewritten || rewritten == node) return value;
        changed = true;
        return asValue(rewritten, value);
      }
      // Strings, integers, custom plans and empty values hold no terms to look up and pass through
      // unchanged.
      default:
        return value;
    }
  }

 private:
  struct Frame {
    const QVXTree* node;
    const QVXTreePtr* owner;  // the shared pointer that holds `node`, when there is one
    // False on the first visit, which pushes the children; true on the second, when their results
    // are ready.
    bool expanded;
    bool anyObject;  // the node value of a node may become any value
  };

  BRVObjectPtr lookup(const QVXTree& node) const {
    // The test for an empty map spares copy() a search at each node.
    if (canonicalize_ || !replacements_ || replacements_->empty()) return nullptr;
    const BRVObjectPtr* hit = replacements_->find(node);
    return hit ? *hit : nullptr;
  }

  // An object as a value; objects that no value kind holds leave the original in place.
  static QVXTreeValue asValue(const BRVObjectPtr& object, const QVXTreeValue& original) {
    if (auto term = std::dynamic_pointer_cast<const BRVTerm>(object)) return QVXTreeValue(term);
    if (auto statement = std::dynamic_pointer_cast<const BRVStatement>(object))
      return QVXTreeValue(statement);
    if (auto node = std::dynamic_pointer_cast<const QVXTree>(object)) return QVXTreeValue(node);
    return original;
  }

  // Builds the result for one node from its children's results and takes those off the list. With
  // five results waiting and a node of two arguments and a tree value, `count` is 3 and `base` is
  // 2: entries 2 and 3 are the arguments, entry 4 is the tree value, and two results remain
  // afterwards.
  BRVObjectPtr finish(const QVXTree& node, const QVXTreePtr* owner, std::vector<BRVObjectPtr>& results) {
    const QVXTreePtr* valueNode = node.value_.node();
    size_t count = node.arguments_.size() + (node.treeValue_ ? 1 : 0) + (valueNode ? 1 : 0);
    size_t base = results.size() - count;
    bool changed = false;
    QVXTreeList arguments;
    arguments.reserve(node.arguments_.size());
    size_t i = base;
    for (const auto& original : node.arguments_) {
      // The static cast holds because the walk accepts nothing but trees for frames without
      // `anyObject`, and `finish` itself returns trees.
      auto rewritten = std::static_pointer_cast<const QVXTree>(results[i++]);
      if (rewritten != original) changed = true;
      arguments.push_back(std::move(rewritten));
    }
    QVXTreePtr treeValue;
    if (node.treeValue_) {
      treeValue = std::static_pointer_cast<const QVXTree>(results[i++]);
      if (treeValue != node.treeValue_) changed = true;
    }
    QVXTreeValue value;
    if (valueNode) {
      // A node value was already rewritten by the walk, so it is taken from the results; other
      // kinds of value go through `rewriteValue` below.
      BRVObjectPtr rewritten = results[i++];
      if (rewritten != *valueNode) {
        changed = true;
        value = asValue(rewritten, node.value_);
      } else {
        value = node.value_;
      }
    } else {
      value = rewriteValue(node.value_, changed);
    }
    results.resize(base);
    // An unchanged node is returned by its existing pointer. A single replacement thus rebuilds
    // only the nodes on the path from the root to it, and the other subtrees are shared with the
    // old tree.
    if (!changed && owner) return *owner;
    QVXTree::Parts parts;
    parts.type = node.type_;
    parts.leaf = node.leaf_;
    parts.value = std::move(value);
    parts.treeValue = std::move(treeValue);
    parts.arguments = std::move(arguments);
    parts.ptr = node.ptr_;
    // Pointer and annotations move over to the rewritten node, although neither has any part in
    // the comparison.
    parts.annotations = node.annotations_;
    return node.makeNode(std::move(parts));
  }

  const BRVReplacementMap* replacements_;
  bool canonicalize_;
};

// With nothing to replace, the result is this node's own shared pointer when it has one, and
// otherwise a new root over the same children.
QVXTreePtr QVXTree::copy() const {
  BRVReplacementMap none;
  return copyTreeReplacingValues(none);
}

BRVObjectPtr QVXTree::copyReplacingValues(const BRVReplacementMap& replacements) const {
  return QVXTreeCopier(&replacements, false).rewrite(*this);
}

// Null when the root itself is replaced by an object that is not a tree.
QVXTreePtr QVXTree::copyTreeReplacingValues(const BRVReplacementMap& replacements) const {
  return std::dynamic_pointer_cast<const QVXTree>(copyReplacingValues(replacements));
}

BRVObjectPtr QVXTree::copyWithCanonicalization() const {
  return QVXTreeCopier(nullptr, true).rewrite(*this);
}

// The new annotations replace the old ones as a whole. The copy still equals this node and hashes
// like it.
QVXTreePtr QVXTree::copyWithAnnotations(QVXAnnotations annotations) const {
  Parts parts = partsOf(*this);
  parts.annotations = std::make_shared<const QVXAnnotations>(std::move(annotations));
  return makeNode(std::move(parts));
}

QVXTreePtr QVXTree::copyWithPtr(const void* ptr) const {
  Parts parts = partsOf(*this);
  parts.ptr = ptr;
  return makeNode(std::move(parts));
}

// ---------------------------------------------------------------------------------------
// Equality and order

class QVXTreeComparer {
 public:
  // With `equalityOnly`, a nonzero result means no more than "different", so the walk may stop at
  // unequal hashes or counts. Without it the sign gives the order.
  explicit QVXTreeComparer(bool equalityOnly) : equalityOnly_(equalityOnly) { stack_.reserve(32); }

  int64_t compareNodes(const QVXTree* a, const QVXTree* b) {
    stack_.push_back(Item::nodes(a, b));
    return run();
  }
  int64_t compareValues(const QVXTreeValue& a, const QVXTreeValue& b) {
    stack_.push_back(Item::values(&a, &b));
    return run();
  }

 private:
  struct Item {
    // A Fixed item is a verdict placed beneath the pairs pushed after it; it counts only if all of
    // those compare equal.
    enum Kind : uint8_t { Nodes, Values, Fixed } kind;
    const void* a;
    const void* b;
    int64_t fixed;
    static Item nodes(const QVXTree* a, const QVXTree* b) { return {Nodes, a, b, 0}; }
    static Item values(const QVXTreeValue* a, const QVXTreeValue* b) { return {Values, a, b, 0}; }
    static Item result(int64_t r) { return {Fixed, nullptr, nullptr, r}; }
  };

  static int64_t sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }
  template <typename T>
  static int64_t order(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
  }

  // Takes pending items from the top until one differs. A zero from `nodes` or `values` means "no
  // difference so far", since both may have pushed more pairs to compare, so equality is certain
  // only when the stack is empty.
  int64_t run() {
    while (!stack_.empty()) {
      Item item = stack_.back();
      stack_.pop_back();
      int64_t r = 0;
      switch (item.kind) {
        case Item::Fixed: r = item.fixed; break;
        case Item::Nodes:
          r = nodes(static_cast<const QVXTree*>(item.a), static_cast<const QVXTree*>(item.b));
          break;
        case Item::Values:
          r = values(*static_cast<const QVXTreeValue*>(item.a), *static_cast<const QVXTreeValue*>(item.b));
          break;
      }
      if (r != 0) {
        // The pairs left over no longer matter, and clearing them leaves the comparer ready for
        // another call.
        stack_.clear();
        return r;
      }
    }
    return 0;
  }

  int64_t nodes(const QVXTree* a, const QVXTree* b) {
    if (a == b) return 0;
    // A missing node sorts before any present one.
    if (!a || !b) return a ? 1 : -1;
    // Equal trees have equal hashes, so unequal ones settle it without a walk.
    if (equalityOnly_ && a->hash_ != b->hash_) return 1;
    if (!(a->type_ == b->type_)) {
      int64_t c = compareStrings(a->type_.text(), b->type_.text());
      if (c != 0) return c;
      return a->type_.isNull() ? -1 : 1;
    }
    if (a->leaf_ != b->leaf_) return a->leaf_ ? 1 : -1;
    // Lexicographic over value, tree value, arguments and then their number: the value is
    // compared at once, the rest is pushed so that it comes off the stack in that order.
    size_t na = a->arguments_.size(), nb = b->arguments_.size();
    if (na != nb) {
      if (equalityOnly_) return 1;
      // Pushed first, so it comes off last. For two arguments against three it holds -1, which
      // decides only when the first two pairs are equal.
      stack_.push_back(Item::result(order(na, nb)));
    }
    for (size_t i = std::min(na, nb); i-- > 0;) pushNodes(a->arguments_[i].get(), b->arguments_[i].get());
    pushNodes(a->treeValue_.get(), b->treeValue_.get());
    // If the value pushes items of its own, they land on top of the stack and are still compared
    // before the tree value and the arguments.
    return values(a->value_, b->value_);
  }

  void pushNodes(const QVXTree* a, const QVXTree* b) {
    // Shared subtrees are skipped by their address, which keeps comparing a tree with a partly
    // rewritten copy cheap.
    if (a != b) stack_.push_back(Item::nodes(a, b));
  }

  // Terms that are not equal go by their text and then by their type. The final 1 keeps unequal
  // terms with the same text and type from counting as equal.
  static int64_t terms(const BRVTerm& a, const BRVTerm& b) {
    if (&a == &b || a.isEqualTerm(b)) return 0;
    int64_t c = compareStrings(a.description(), b.description());
    if (c != 0) return c;
    c = order(a.termType(), b.termType());
    return c != 0 ? c : 1;
  }

  // Sorting by text makes the comparison independent of insertion order. The pointers refer to the
  // terms' own descriptions, so the set has to outlive the result.
  static std::vector<const std::string*> sortedDescriptions(const QVXTermSet& set) {
    std::vector<const std::string*> texts;
    texts.reserve(set.size());
    for (const auto& term : set) texts.push_back(&term->description());
    std::stable_sort(texts.begin(), texts.end(), [](auto x, auto y) { return *x < *y; });
    return texts;
  }

  static std::vector<std::pair<const BRVTermPtr*, const QVXTreePtr*>> sortedEntries(const QVXValuesRow& row) {
    std::vector<std::pair<const BRVTermPtr*, const QVXTreePtr*>> entries;
    for (const auto& entry : row) entries.emplace_back(&entry.first, &entry.second);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
      return (*x.first)->description() < (*y.first)->description();
    });
    return entries;
  }

  int64_t values(const QVXTreeValue& a, const QVXTreeValue& b) {
    using Kind = QVXTreeValue::Kind;
    if (&a == &b) return 0;
    // Values of different kinds are ordered by the position of their enumerators, so reordering
    // Kind would change the results of compare().
    if (a.kind() != b.kind()) return order(static_cast<int>(a.kind()), static_cast<int>(b.kind()));
    switch (a.kind()) {
      case Kind::None: return 0;
      case Kind::Term: return terms(**a.term(), **b.term());
      case Kind::Statement: {
        const BRVStatement& x = **a.statement();
        const BRVStatement& y = **b.statement();
        // The quad flag is tested next to isEqual, so a triple and a quad never count as the same
        // value here.
        if (&x == &y || (x.isQuad() == y.isQuad() && x.isEqual(y))) return 0;
        int64_t c = compareStrings(x.description(), y.description());
        if (c != 0) return c;
        c = order(x.isQuad(), y.isQuad());
        return c != 0 ? c : 1;
      }
      case Kind::String: return compareStrings(*a.string(), *b.string());
      case Kind::Integer: return order(*a.integer(), *b.integer());
      case Kind::List: {
        const QVXValueList& x = *a.list();
        const QVXValueList& y = *b.list();
        if (&x == &y) return 0;
        // The sizes decide last: [1, 2] comes before [1, 2, 3], but [1, 9] comes after it because
        // the second item differs first.
        stack_.push_back(Item::result(order(x.size(), y.size())));
        for (size_t i = std::min(x.size(), y.size()); i-- > 0;) stack_.push_back(Item::values(&x[i], &y[i]));
        return 0;
      }
      case Kind::TermSet: {
        const QVXTermSet& x = *a.termSet();
        const QVXTermSet& y = *b.termSet();
        if (&x == &y) return 0;
        // With equal sizes, finding each term of one set in the other proves them equal, whatever
        // their insertion order.
        if (x.size() == y.size()) {
          bool same = true;
          for (const auto& term : x)
            if (!y.count(term)) { same = false; break; }
          if (same) return 0;
        }
        if (equalityOnly_) return 1;
        if (x.size() != y.size()) return order(x.size(), y.size());
        auto tx = sortedDescriptions(x), ty = sortedDescriptions(y);
        for (size_t i = 0; i < tx.size(); ++i) {
          int64_t c = compareStrings(*tx[i], *ty[i]);
          if (c != 0) return c;
        }
        return 1;  // same texts, different terms
      }
      case Kind::ValuesRow: {
        const QVXValuesRow& x = *a.valuesRow();
        const QVXValuesRow& y = *b.valuesRow();
        if (&x == &y) return 0;
        if (x.size() != y.size()) return order(x.size(), y.size());
        auto ex = sortedEntries(x), ey = sortedEntries(y);
        for (size_t i = 0; i < ex.size(); ++i) {
          int64_t c = terms(**ex[i].first, **ey[i].first);
          if (c != 0) return c;
        }
        // All variables have been compared by now, so a difference in any of them outweighs the
        // nodes. These are pushed in reverse to come off in the order of the sorted variables.
        for (size_t i = ex.size(); i-- > 0;)
          stack_.push_back(Item::nodes(ex[i].second->get(), ey[i].second->get()));
        return 0;
      }
      case Kind::CustomPlan: {
        const void* x = a.customPlan();
        const void* y = b.customPlan();
        // Custom plans compare by address alone. std::less gives a total order even for unrelated
        // pointers, where the built-in operator promises none; that order can differ between runs.
        return x == y ? 0 : std::less<const void*>()(x, y) ? -1 : 1;
      }
      case Kind::Node:
        stack_.push_back(Item::nodes(a.node()->get(), b.node()->get()));
        return 0;
    }
    return 0;
  }

  bool equalityOnly_;
  std::vector<Item> stack_;
};

bool QVXTree::isEqual(const BRVObject& other) const {
  if (&other == this) return true;
  // The hash is compared before the cast, which is then needed only for likely matches.
  if (other.hash() != hash_) return false;
  auto* tree = dynamic_cast<const QVXTree*>(&other);
  return tree && isEqualTree(*tree);
}

bool QVXTree::isEqualTree(const QVXTree& other) const {
  if (&other == this) return true;
  if (other.hash_ != hash_) return false;
  return QVXTreeComparer(true).compareNodes(this, &other) == 0;
}

int64_t QVXTree::compare(const QVXTree& other) const {
  return QVXTreeComparer(false).compareNodes(this, &other);
}

bool operator==(const QVXTreeValue& a, const QVXTreeValue& b) {
  return QVXTreeComparer(true).compareValues(a, b) == 0;
}

size_t QVXTreeHash::operator()(const QVXTreePtr& node) const { return node ? node->hash() : 0; }

bool QVXTreeEqual::operator()(const QVXTreePtr& a, const QVXTreePtr& b) const {
  if (!a || !b) return a == b;
  return a == b || a->isEqualTree(*b);
}

bool QVXTreeLess::operator()(const QVXTreePtr& a, const QVXTreePtr& b) const {
  // A null pointer sorts before any node, and two nulls are equivalent, as a strict weak ordering
  // requires.
  if (!a || !b) return !a && b;
  return a->compare(*b) < 0;
}

// ---------------------------------------------------------------------------------------
// Printed forms

std::string QVXTree::conciseDescription() const {
  // `description_` caches only the form that printsConcisely() chooses. The other form is printed
  // anew on each call, here and in longDescription().
  if (printsConcisely()) {
    if (const std::string* cached = description_.load(std::memory_order_acquire)) return *cached;
  }
  return QVXTreePrinter::concise(*this);
}

std::string QVXTree::longDescription() const {
  if (!printsConcisely()) {
    if (const std::string* cached = description_.load(std::memory_order_acquire)) return *cached;
  }
  return QVXTreePrinter::longForm(*this);
}

// The answer must not change during a node's life, since it decides which form the cache holds.
bool QVXTree::printsConcisely() const {
  switch (type_.index()) {
    case Index::TreeNode:
    case Index::TreeQuad:
    case Index::TreeList:
      return true;
    default:
      return false;
  }
}

const std::string& QVXTree::description() const {
  if (const std::string* cached = description_.load(std::memory_order_acquire)) return *cached;
  // Several threads may print the text at once, but only the first to swap its pointer in
  // publishes it. The others delete their copy and return the winner's, which the failed exchange
  // has put into `expected`. The returned reference stays valid until the node is destroyed.
  auto* text = new std::string(printsConcisely() ? QVXTreePrinter::concise(*this) : QVXTreePrinter::longForm(*this));
  const std::string* expected = nullptr;
  if (description_.compare_exchange_strong(expected, text, std::memory_order_acq_rel)) return *text;
  delete text;
  return *expected;
}

// ---------------------------------------------------------------------------------------
// Analyses

namespace {

// Gives each term type a bit of its own, so a set of wanted types fits in one unsigned mask.
constexpr unsigned classBit(BRVTermType type) { return 1u << static_cast<unsigned>(type); }

const BRVTermPtr* termValue(const QVXTree* node) { return node ? node->value().term() : nullptr; }

// The value of the second node of a tree value: the variable an extension binds.
const BRVTermPtr* secondTermOf(const QVXTree* list) { return list ? termValue(list->argument(1)) : nullptr; }

// Collects terms into an insertion-ordered set along an explicit stack. An entry is either a
// node to visit or a term to add once everything pushed above it is done.
class TermCollector {
 public:
  explicit TermCollector(unsigned mask) : mask_(mask) {}

  void visit(const QVXTree* node) { if (node) stack_.push_back({node, nullptr}); }
  // Defers a term so that it enters the result after everything pushed later. Rules therefore push
  // what should come last first.
  void add(const BRVTermPtr* term) { if (term) stack_.push_back({nullptr, term}); }
  // Arguments pushed so that they are handled in order.
  void visitArguments(const QVXTree& node) {
    const auto& args = node.arguments();
    for (size_t i = args.size(); i-- > 0;) visit(args[i].get());
  }
  void insert(const BRVTermPtr* term) {
    // Every term passes this filter, whether it comes from a node, a statement or a deferred
    // entry.
    if (term && *term && (mask_ & classBit((*term)->termType()))) result_.insert(*term);
  }
  void insertStatement(const QVXTree& node) {
    const BRVStatementPtr* statement = node.value().statement();
    if (!statement) return;
    forEachTerm(**statement, [this](const BRVTermPtr& term) { insert(&term); });
  }

  template <typename Rule>
  QVXTermSet run(const QVXTree& root, Rule rule) {
    visit(&root);
    while (!stack_.empty()) {
      Entry entry = stack_.back();
      stack_.pop_back();
      if (entry.term) insert(entry.term);
      else rule(*entry.node, *this);
    }
    // The result is moved out, so a collector serves a single run.
    return std::move(result_);
  }

 private:
  struct Entry {
    const QVXTree* node;
    const BRVTermPtr* term;
  };
  unsigned mask_;
  std::vector<Entry> stack_;
  QVXTermSet result_;
};

}  // namespace

// Walks the arguments and reads blanks from single-term nodes and from statements, including a
// quad's graph. Tree values are not followed.
QVXTermSet QVXTree::referencedBlanks() const {
  QVXTermSet result;
  std::vector<const QVXTree*> stack{this};
  while (!stack.empty()) {
    const QVXTree* node = stack.back();
    stack.pop_back();
    switch (node->type_.index()) {
      case Index::TreeNode:
        if (const BRVTermPtr* term = node->value_.term(); term && (*term)->isBlank()) result.insert(*term);
        break;
      case Index::TreeTriple:
      case Index::TreeQuad:
        if (const BRVStatementPtr* statement = node->value_.statement()) {
          forEachTerm(**statement, [&result](const BRVTermPtr& term) {
            if (term && term->isBlank()) result.insert(term);
          });
        }
        break;
      default:
        for (size_t i = node->arguments_.size(); i-- > 0;) stack.push_back(node->arguments_[i].get());
    }
  }
  return result;
}

QVXTermSet QVXTree::inScopeNodesOfClass(std::initializer_list<BRVTermType> classes) const {
  // An empty list leaves the mask at zero, and the result is then empty.
  unsigned mask = 0;
  for (BRVTermType type : classes) mask |= classBit(type);
  return inScopeNodesOfClassMask(mask);
}

QVXTermSet QVXTree::inScopeNodesOfClassMask(unsigned mask) const {
  TermCollector collector(mask);
  return collector.run(*this, [](const QVXTree& node, TermCollector& c) {
    switch (node.type().index()) {
      case Index::TreeNode:
        c.insert(termValue(&node));
        break;
      case Index::TreeTriple:
      case Index::TreeQuad:
        c.insertStatement(node);
        break;
      case Index::AlgebraGraph:
        // The graph name is pushed before the pattern and so comes after it: GRAPH ?g over the
        // triple ?s ?p ?o gives ?s, ?p, ?o, ?g.
        c.add(termValue(node.treeValue().get()));
        c.visit(node.argument(0));
        break;
      case Index::AlgebraProject:
      case Index::PlanProject: {
        // Only the projection list counts, not the projected pattern.
        const QVXTree* list = node.treeValue().get();
        if (!list) break;
        const auto& items = list->arguments();
        for (size_t i = items.size(); i-- > 0;) {
          const QVXTree& item = *items[i];
          if (item.type() == kTreeNode) {
            // A plain item counts as itself. An extension counts the variable it binds first and
            // then what its arguments bring into scope; its expression is not visited.
            c.add(termValue(&item));
          } else if (item.type() == kAlgebraExtend) {
            c.visitArguments(item);
            c.add(secondTermOf(item.treeValue().get()));
          }
        }
        break;
      }
      case Index::AlgebraExtend:
      case Index::PlanExtend:
        // Only the bound variable is added, after the terms of the pattern. Variables that merely
        // occur in the expression are not bound by it.
        c.add(secondTermOf(node.treeValue().get()));
        c.visit(node.argument(0));
        break;
      case Index::AlgebraMinus:
      case Index::PlanMinus:
        // The right side only removes rows; it binds nothing.
        c.visit(node.argument(0));
        break;
      case Index::TreeResultSet:
        // A VALUES block binds its variables.
        for (const auto& row : node.arguments()) {
          if (const QVXValuesRow* values = row->value().valuesRow())
            for (const auto& entry : *values) c.insert(&entry.first);
        }
        break;
      default:
        c.visitArguments(node);
    }
  });
}

QVXTermSet QVXTree::inScopeVariables() const { return inScopeNodesOfClassMask(classBit(BRVTermTypeVariable)); }

// Collects the variables that stand outside any aggregate: for COUNT(?x) + ?y the walk stops at
// the count and returns ?y alone.
QVXTermSet QVXTree::nonAggregatedVariables() const {
  QVXTermSet result;
  std::vector<const QVXTree*> stack{this};
  while (!stack.empty()) {
    const QVXTree* node = stack.back();
    stack.pop_back();
    const QVXTreeTypeName& type = node->type_;
    if (type == kTreeNode) {
      if (const BRVTermPtr* term = node->value_.term(); term && (*term)->isVariable()) result.insert(*term);
      continue;
    }
    if (type == kAlgebraExtend) {
      // The expression alone: neither the bound variable nor the pattern.
      if (const QVXTree* list = node->treeValue_.get(); list && list->argument(0)) stack.push_back(list->argument(0));
      continue;
    }
    if (type.isIdenticalTo(kExprCount) || type.isIdenticalTo(kExprSum) || type.isIdenticalTo(kExprMin) ||
        type.isIdenticalTo(kExprMax) || type.isIdenticalTo(kExprAvg) || type.isIdenticalTo(kExprSample) ||
        type.isIdenticalTo(kExprGroupConcat))
      continue;
    for (size_t i = node->arguments_.size(); i-- > 0;) stack.push_back(node->arguments_[i].get());
  }
  return result;
}

// Follows the first step of nested sequences down to a plan that is not a sequence, whose type
// gives the class; later steps have no influence. An empty sequence counts as an update and gives
// Number.
QVXPlanResultClass QVXTree::planResultClass() const {
  const QVXTree* node = this;
  for (;;) {
    switch (node->type_.index()) {
      case Index::PlanSequence:
        if (node->arguments_.empty()) return QVXPlanResultClass::Number;
        node = node->arguments_.front().get();
        // Restarts the enclosing loop with the first step, so nesting costs no recursion.
        continue;
      case Index::PlanLoad:
      case Index::PlanModify:
      case Index::PlanInsertData:
      case Index::PlanDeleteData:
      case Index::PlanCreate:
      case Index::PlanDrop:
      case Index::PlanDropAll:
        return QVXPlanResultClass::Number;
      case Index::PlanConstruct:
      case Index::PlanDescribe:
        return QVXPlanResultClass::Triple;
      default:
        return QVXPlanResultClass::Bindings;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Rendering as SPARQL

std::optional<std::string> QVXTree::sparqlForAlgebra(const QVXTree& algebra) {
  bool isProjected = false;
  // The pattern starts at indent level 1 because it stands inside the braces of the SELECT added
  // below.
  std::optional<std::string> text = sparqlForAlgebra(algebra, isProjected, 1);
  if (!text) return std::nullopt;
  return stringWithFormat("SELECT * WHERE {\n%@\n}", *text);
}

std::optional<std::string> QVXTree::sparqlForAlgebra(const QVXTree& algebra, bool& isProjected,
                                                     uint64_t indentLevel) {
  // The renderer gets the same tree twice: its constructor must see all names in use before
  // render() can choose fresh ones.
  return QVXAlgebraRenderer(algebra).render(algebra, isProjected, indentLevel);
}
