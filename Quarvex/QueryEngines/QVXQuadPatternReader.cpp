/*
 * Answers quad patterns and trees of joins over them by working on the term ids of a memory store.
 * QVXQuadPatternReader reads one pattern and turns each match into a row straight away.
 * QuadJoinTree gives each variable name a slot, turns the plan into a tree of leaves and joins,
 * and evaluates it bottom up into flat tables of ids, filtering rows as soon as a condition's
 * variables are bound. Terms are looked up again only for conditions and for the final rows. The
 * tree must be built before conditions are set or tables made, because building assigns the slots.
 */
#include "Quarvex/QueryEngines/QVXQuadPatternReader.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "Quarvex/Trees/QVXTree.h"

#include "Quarvex/Models/QVXQuadModel.h"

// Both casts have to succeed, so callers need another way to read when this gives null. The reader
// keeps a plain reference to the store and does not own it, so the store must outlive the reader.
std::unique_ptr<QVXQuadPatternReader> QVXQuadPatternReader::readerForModel(BRVModel& model) {
  auto* quadModel = dynamic_cast<QVXQuadModel*>(&model);
  if (!quadModel) return nullptr;
  auto* store = dynamic_cast<const QVXMemoryQuadStore*>(quadModel->store().get());
  if (!store) return nullptr;
  return std::make_unique<QVXQuadPatternReader>(*store);
}

bool QVXQuadPatternReader::patternIDs(const BRVQuad& quad, const BRVQueryBindings* row, QVXQuadIDs& ids) const {
  ids = {};
  for (size_t i = 0; i < 4; ++i) {
    BRVTermPtr term = quad.position(i);
    if (!term) continue;
    if (term->isVariable()) {
      // A variable without a row, or one the row does not bind, keeps id 0 and so stays free.
      if (!row) continue;
      term = row->objectForKey(term->value());
      if (!term) continue;
    }
    QVXTermID id = store_.termIDForTerm(*term);
    // Id 0 means two things: from the store it is an unknown term, in a pattern it is a free
    // position. Without this return an unknown term would match everything instead of nothing.
    if (id == 0) return false;
    ids[i] = id;
  }
  return true;
}

void QVXQuadPatternReader::appendRows(const BRVQuad& quad, const BRVQueryBindings* row,
                                      std::vector<BRVQueryBindings>& rows) const {
  QVXQuadIDs pattern;
  if (!patternIDs(quad, row, pattern)) return;
  // Each free variable (in name order, as rows keep them) with the positions that bind it.
  struct Slot {
    const std::string* name;
    size_t positions[4];
    size_t count;
  };
  Slot slots[4];
  size_t slotCount = 0;
  for (size_t i = 0; i < 4; ++i) {
    const BRVTermPtr& term = quad.position(i);
    // A nonzero id at a variable means the row supplied its value, so it is not reported again.
    if (!term || !term->isVariable() || pattern[i]) continue;
    // With no slot of that name yet, the search ends at the first unused entry, which is then
    // filled in. Four positions can never need more than the four slots.
    Slot* slot = std::find_if(slots, slots + slotCount, [&](const Slot& s) { return *s.name == term->value(); });
    if (slot == slots + slotCount) {
      slot->name = &term->value();
      slot->count = 0;
      ++slotCount;
    }
    slot->positions[slot->count++] = i;
  }
  std::stable_sort(slots, slots + slotCount, [](const Slot& a, const Slot& b) { return *a.name < *b.name; });
  store_.enumerateQuadIDsMatching(pattern, [&](const QVXQuadIDs& ids) {
    std::vector<BRVQueryBindings::Entry> entries;
    entries.reserve(slotCount);
    for (size_t s = 0; s < slotCount; ++s) {
      QVXTermID id = ids[slots[s].positions[0]];
      // A variable used twice must bind one term. With the same name at positions 0 and 2, a match
      // with ids 5, 7, 9, 1 is skipped because 9 differs from 5; the return leaves only this
      // match, not the enumeration.
      for (size_t k = 1; k < slots[s].count; ++k)
        if (ids[slots[s].positions[k]] != id) return;
      entries.emplace_back(*slots[s].name, store_.termForID(id));
    }
    auto made = BRVQueryBindings::withDistinctNames(std::move(entries));
    if (made) rows.push_back(std::move(*made));
  });
}

namespace {

// Up to this many left rows, a quad pattern on the right is read once per distinct left
// binding instead of in full.
constexpr size_t kIndexJoinLeftRows = 20000;
// SlotMask has one bit per slot, so this limit cannot grow without a wider mask type.
constexpr size_t kMaximumSlots = 64;

using SlotMask = uint64_t;

// A flat row store: with width 3, 12 cells make 4 rows and row 2 starts at cell 6. Pointers from
// row() become invalid once the cells grow.
struct Table {
  size_t width = 0;
  std::vector<QVXTermID> cells;  // rows of `width` ids; 0 for a slot the row leaves unbound
  size_t rows() const { return width ? cells.size() / width : 0; }
  const QVXTermID* row(size_t i) const { return cells.data() + i * width; }
};

// One quad pattern, position by position. A position has a constant id, a slot, or neither; the
// last kind matches any id and binds nothing.
struct Leaf {
  QVXQuadIDs constants{};  // ids of the fixed terms, 0 where a variable stands
  int slotAt[4] = {-1, -1, -1, -1};
  bool unknownTerm = false;  // a fixed term the store never saw: no rows
};

struct IDTreeNode {
  const QVXTree* plan = nullptr;
  int leaf = -1;  // index into the leaves, or -1 for a join
  std::unique_ptr<IDTreeNode> left, right;
  // The slots bound by the patterns under this node; a join has the union of its two sides. It
  // decides which slots a hash join compares and which conditions can run.
  SlotMask mask = 0;
};

class QuadJoinTree {
 public:
  QuadJoinTree(const QVXMemoryQuadStore& store) : store_(store) {}

  // Null means the plan cannot be evaluated here, and one unsupported node anywhere below refuses
  // the whole tree. The same variable name gets the same slot in every leaf, so tables from
  // different leaves line up column by column.
  std::unique_ptr<IDTreeNode> build(const QVXTree& plan) {
    auto node = std::make_unique<IDTreeNode>();
    node->plan = &plan;
    if (plan.type() == kTreeQuad) {
      const BRVStatementPtr* statement = plan.value().statement();
      if (!statement || !*statement || !(*statement)->isQuad()) return nullptr;
      Leaf leaf;
      for (size_t i = 0; i < 4; ++i) {
        const BRVTermPtr& term = (*statement)->position(i);
        if (!term) continue;
        if (term->isVariable()) {
          int slot = slotOf(term->value());
          if (slot < 0) return nullptr;
          leaf.slotAt[i] = slot;
          node->mask |= SlotMask(1) << slot;
        } else {
          leaf.constants[i] = store_.termIDForTerm(*term);
          // An unknown fixed term is a valid pattern without matches, so it is recorded and does
          // not refuse the tree.
          if (!leaf.constants[i]) leaf.unknownTerm = true;
        }
      }
      node->leaf = static_cast<int>(leaves_.size());
      leaves_.push_back(leaf);
      return node;
    }
    // A nested-loop join that carries a tree value is refused, since nothing in this evaluator
    // would apply that value.
    bool join = plan.type() == kPlanHashJoin || (plan.type() == kPlanNLjoin && !plan.treeValue());
    if (!join || plan.arguments().size() != 2 || !plan.arguments()[0] || !plan.arguments()[1]) return nullptr;
    node->left = build(*plan.arguments()[0]);
    if (!node->left) return nullptr;
    node->right = build(*plan.arguments()[1]);
    if (!node->right) return nullptr;
    node->mask = node->left->mask | node->right->mask;
    return node;
  }

  // Conditions over variables; a condition applies where a node's rows bind all of them.
  void setConditions(QVXJoinTreeConditions* conditions) {
    conditions_ = conditions;
    if (!conditions) return;
    // applied and conditionMasks_ follow the order of the conditions, so one index serves all
    // three lists.
    conditions->applied.assign(conditions->conditions.size(), false);
    for (const auto& condition : conditions->conditions) {
      SlotMask mask = 0;
      bool known = true;
      // Walks the whole condition, arguments and tree values alike, to collect the slots of its
      // variables. Slots must already exist, so this runs after build.
      std::vector<const QVXTree*> stack{condition.get()};
      while (!stack.empty() && known) {
        const QVXTree* n = stack.back();
        stack.pop_back();
        if (const BRVTerm* term = n->value().termObject(); term && term->isVariable() && n->type() == kTreeNode) {
          int slot = -1;
          for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i] == term->value()) slot = static_cast<int>(i);
          if (slot < 0) known = false;
          else mask |= SlotMask(1) << slot;
        }
        for (const auto& argument : n->arguments())
          if (argument) stack.push_back(argument.get());
        if (n->treeValue()) stack.push_back(n->treeValue().get());
      }
      // A variable without a slot gives a mask of all ones, which rows binding fewer than 64 slots
      // cannot cover, so the condition is left to the caller. A condition without variables has
      // mask 0 and runs at the first node evaluated.
      conditionMasks_.push_back(known ? mask : ~SlotMask(0));
    }
  }

  Table evaluate(const IDTreeNode& node) {
    Table table;
    if (node.leaf >= 0) {
      // One cell even without variables, so that a row of fixed patterns is still counted.
      table = Table{std::max<size_t>(slots_.size(), 1), {}};
      appendLeafRows(leaves_[node.leaf], nullptr, table);
    } else {
      Table left = evaluate(*node.left);
      // A pattern on the right is looked up once per left row while the left side has at most
      // 20000 rows; from 20001 on, the right side is read in full once and hashed.
      if (node.right->leaf >= 0 && left.rows() <= kIndexJoinLeftRows) {
        table = indexJoin(left, leaves_[node.right->leaf]);
      } else {
        Table right = evaluate(*node.right);
        table = hashJoin(left, node.left->mask, right, node.right->mask);
      }
    }
    // Filtering at each node keeps failing rows out of the joins above it.
    applyConditions(node.mask, table);
    return table;
  }

  std::vector<BRVQueryBindings> rows(const Table& table, SlotMask mask) const {
    std::vector<std::pair<std::string, size_t>> names;
    for (size_t slot = 0; slot < slots_.size(); ++slot)
      if (mask & (SlotMask(1) << slot)) names.emplace_back(slots_[slot], slot);
    // Slots are numbered in the order build met them, so the names are sorted once here for all
    // rows.
    std::stable_sort(names.begin(), names.end());
    std::vector<BRVQueryBindings> out;
    out.reserve(table.rows());
    for (size_t r = 0; r < table.rows(); ++r) {
      const QVXTermID* row = table.row(r);
      std::vector<BRVQueryBindings::Entry> entries;
      entries.reserve(names.size());
      for (const auto& [name, slot] : names)
        if (row[slot]) entries.emplace_back(name, store_.termForID(row[slot]));
      auto made = BRVQueryBindings::withDistinctNames(std::move(entries));
      // A failed construction still yields an empty row, so the number of rows stays that of the
      // table.
      out.push_back(made ? std::move(*made) : BRVQueryBindings());
    }
    return out;
  }

 private:
  int slotOf(const std::string& name) {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i] == name) return static_cast<int>(i);
    if (slots_.size() >= kMaximumSlots) return -1;
    slots_.push_back(name);
    return static_cast<int>(slots_.size() - 1);
  }

  // The leaf's matches, each appended as `base` (or an empty row) with the leaf's slots set;
  // a slot that `base` already binds is part of the pattern.
  void appendLeafRows(const Leaf& leaf, const QVXTermID* base, Table& table) const {
    if (leaf.unknownTerm) return;
    QVXQuadIDs pattern = leaf.constants;
    for (size_t i = 0; i < 4; ++i)
      if (leaf.slotAt[i] >= 0 && base && base[leaf.slotAt[i]]) pattern[i] = base[leaf.slotAt[i]];
    size_t width = table.width;
    store_.enumerateQuadIDsMatching(pattern, [&](const QVXQuadIDs& ids) {
      size_t start = table.cells.size();
      // The insert reads from base while table grows, so base must belong to another table, as it
      // does in indexJoin.
      if (base) table.cells.insert(table.cells.end(), base, base + width);
      else table.cells.resize(start + width, 0);
      QVXTermID* row = table.cells.data() + start;
      for (size_t i = 0; i < 4; ++i) {
        int slot = leaf.slotAt[i];
        if (slot < 0) continue;
        if (row[slot] && row[slot] != ids[i]) {
          table.cells.resize(start);  // a variable used twice must bind one term
          return;
        }
        row[slot] = ids[i];
      }
    });
  }

  Table indexJoin(const Table& left, const Leaf& leaf) const {
    // Each left row makes its own lookup, so the output keeps left order, and within it the order
    // the store yields.
    Table out{left.width, {}};
    for (size_t r = 0; r < left.rows(); ++r) appendLeafRows(leaf, left.row(r), out);
    return out;
  }

  Table hashJoin(const Table& left, SlotMask leftMask, const Table& right, SlotMask rightMask) const {
    std::vector<size_t> shared;
    std::vector<size_t> added;
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
      SlotMask bit = SlotMask(1) << slot;
      if ((leftMask & bit) && (rightMask & bit)) shared.push_back(slot);
      else if (rightMask & bit) added.push_back(slot);
    }
    // With no shared slots every row gets the same key, so all pairs are joined: 3 left rows and 4
    // right rows give 12.
    auto key = [&](const QVXTermID* row) {
      size_t h = 0x51ed270b27e5ab1dull;
      for (size_t slot : shared) h = qvxHashCombine(h, row[slot]);
      return h;
    };
    std::unordered_map<size_t, std::vector<size_t>> buckets;
    buckets.reserve(right.rows());
    // Row numbers enter each bucket in ascending order, which keeps the partners of a left row in
    // the order of the right table.
    for (size_t r = 0; r < right.rows(); ++r) buckets[key(right.row(r))].push_back(r);
    Table out{left.width, {}};
    for (size_t l = 0; l < left.rows(); ++l) {
      const QVXTermID* leftRow = left.row(l);
      auto it = buckets.find(key(leftRow));
      if (it == buckets.end()) continue;
      for (size_t r : it->second) {
        const QVXTermID* rightRow = right.row(r);
        bool same = true;
        // Different ids can hash to the same key, so the shared slots are compared again before a
        // pair is accepted.
        for (size_t slot : shared) same = same && leftRow[slot] == rightRow[slot];
        if (!same) continue;
        size_t start = out.cells.size();
        out.cells.insert(out.cells.end(), leftRow, leftRow + left.width);
        // The copied left row holds 0 in the slots only the right side binds; these are filled in
        // now.
        for (size_t slot : added) out.cells[start + slot] = rightRow[slot];
      }
    }
    return out;
  }

  // Drops the rows that fail a condition whose variables the rows now all bind.
  void applyConditions(SlotMask mask, Table& table) {
    if (!conditions_) return;
    for (size_t c = 0; c < conditionMasks_.size(); ++c) {
      // A condition runs once, at the first node that binds all its slots; its effect carries
      // upward because joins only build on the rows that are left.
      if (conditions_->applied[c] || (conditionMasks_[c] & ~mask)) continue;
      conditions_->applied[c] = true;
      std::vector<std::pair<std::string, size_t>> names;
      for (size_t slot = 0; slot < slots_.size(); ++slot)
        if (conditionMasks_[c] & (SlotMask(1) << slot)) names.emplace_back(slots_[slot], slot);
      std::stable_sort(names.begin(), names.end());
      size_t kept = 0;
      for (size_t r = 0; r < table.rows(); ++r) {
        const QVXTermID* row = table.row(r);
        std::vector<BRVQueryBindings::Entry> entries;
        for (const auto& [name, slot] : names) entries.emplace_back(name, store_.termForID(row[slot]));
        auto bindings = BRVQueryBindings::withDistinctNames(std::move(entries));
        if (!bindings || !conditions_->test(conditions_->conditions[c], *bindings)) continue;
        // Kept rows slide down in place. If row 1 of 4 fails, row 2 moves to place 1 and row 3 to
        // place 2, and the table is cut to 3 rows.
        if (kept != r) std::copy(row, row + table.width, table.cells.begin() + static_cast<std::ptrdiff_t>(kept * table.width));
        ++kept;
      }
      table.cells.resize(kept * table.width);
    }
  }

  const QVXMemoryQuadStore& store_;
  std::vector<std::string> slots_;
  std::vector<Leaf> leaves_;
  QVXJoinTreeConditions* conditions_ = nullptr;
  std::vector<SlotMask> conditionMasks_;
};

}  // namespace

std::optional<std::vector<BRVQueryBindings>> qvxEvaluateQuadJoinTree(const QVXTree& plan, BRVModel& model) {
  return qvxEvaluateQuadJoinTree(plan, model, nullptr);
}

// An absent result means the plan has to be evaluated another way, while an empty list is a real
// answer without rows. When the result is absent, the conditions are untouched, because they are
// set only after the store and the tree are accepted.
std::optional<std::vector<BRVQueryBindings>> qvxEvaluateQuadJoinTree(const QVXTree& plan, BRVModel& model,
                                                                     QVXJoinTreeConditions* conditions) {
  auto* quadModel = dynamic_cast<QVXQuadModel*>(&model);
  auto* store = quadModel ? dynamic_cast<const QVXMemoryQuadStore*>(quadModel->store().get()) : nullptr;
  if (!store) return std::nullopt;
  QuadJoinTree tree(*store);
  std::unique_ptr<IDTreeNode> root = tree.build(plan);
  if (!root) return std::nullopt;
  tree.setConditions(conditions);
  return tree.rows(tree.evaluate(*root), root->mask);
}
