#include "Brevane/BRVGraphIsomorphism.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Error.h"
#include "Platform/Format.h"
#include "Platform/Log.h"

namespace {

// ---------------------------------------------------------------------------------------
// Statements are encoded as four integers so that the search compares and looks up
// statements without building any: a ground term is its id (>= 0, shared by both sides), a
// blank node is -(index + 1) with the index of its side, and two markers stand for an empty
// position and for the missing graph of a triple.

constexpr int32_t kEmpty = std::numeric_limits<int32_t>::min();
constexpr int32_t kNoGraph = kEmpty + 1;

using Slots = std::array<int32_t, 4>;

bool isBlankSlot(int32_t value) { return value < 0 && value > kNoGraph; }
int32_t blankIndex(int32_t value) { return -value - 1; }
int32_t blankSlot(int32_t index) { return -index - 1; }

uint64_t mix(uint64_t h, uint64_t value) {
  value *= 0x9e3779b97f4a7c15ull;
  value ^= value >> 32;
  h ^= value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

struct SlotsHash {
  size_t operator()(const Slots& slots) const {
    uint64_t h = 0;
    for (int32_t value : slots) h = mix(h, uint32_t(value));
    return size_t(h);
  }
};

using TermIds = std::unordered_map<BRVTermPtr, int32_t, BRVTermHash, BRVTermEqual>;

// One side of the comparison.
struct Side {
  std::vector<Slots> statements;
  std::vector<int32_t> shapes;                  // statement -> shape id, shared by both sides
  std::vector<BRVTermPtr> blanks;               // index -> term, in order of first use
  std::unordered_set<Slots, SlotsHash> lookup;  // the encoded statements
};

class Encoder {
 public:
  Side encode(const BRVStatementSet& statements) {
    Side side;
    TermIds blankIds;
    side.statements.reserve(statements.size());
    for (const auto& statement : statements) {
      Slots slots;
      for (size_t q = 0; q < 4; ++q) {
        if (q == 3 && !statement->isQuad()) {
          slots[q] = kNoGraph;
          continue;
        }
        const BRVTermPtr& term = statement->position(q);
        if (!term) {
          slots[q] = kEmpty;
        } else if (term->isBlank()) {
          auto [it, added] = blankIds.try_emplace(term, int32_t(side.blanks.size()));
          if (added) side.blanks.push_back(term);
          slots[q] = blankSlot(it->second);
        } else {
          slots[q] = ground_.try_emplace(term, int32_t(ground_.size())).first->second;
        }
      }
      // The shape: the statement with its blank nodes numbered in order of position, so that
      // it also says which positions hold the same blank node.
      std::array<int32_t, 4> distinct{};
      int32_t count = 0;
      Slots shape = slots;
      for (size_t q = 0; q < 4; ++q) {
        if (!isBlankSlot(slots[q])) continue;
        int32_t blank = blankIndex(slots[q]);
        int32_t ordinal = 0;
        while (ordinal < count && distinct[size_t(ordinal)] != blank) ++ordinal;
        if (ordinal == count) distinct[size_t(count++)] = blank;
        shape[q] = blankSlot(ordinal);
      }
      side.statements.push_back(slots);
      side.shapes.push_back(shapes_.try_emplace(shape, int32_t(shapes_.size())).first->second);
      side.lookup.insert(slots);
    }
    return side;
  }

 private:
  TermIds ground_;
  std::unordered_map<Slots, int32_t, SlotsHash> shapes_;
};

// The statements of one side as a graph for colour refinement: blank nodes are the nodes 0
// to n-1, statements the nodes n to n+m-1, and a blank node at position q of a statement is
// an edge of kind q between the two.
struct Graph {
  int32_t blankCount = 0;
  int32_t statementCount = 0;
  std::vector<std::array<int32_t, 4>> at;  // statement -> blank at each position, or -1
  std::vector<int32_t> occurrenceStart;    // (blank * 4 + q) -> start in `occurrences`
  std::vector<int32_t> occurrences;        // statements naming the blank at q

  explicit Graph(const Side& side) {
    blankCount = int32_t(side.blanks.size());
    statementCount = int32_t(side.statements.size());
    at.resize(side.statements.size());
    occurrenceStart.assign(size_t(blankCount) * 4 + 1, 0);
    for (size_t s = 0; s < side.statements.size(); ++s)
      for (size_t q = 0; q < 4; ++q) {
        int32_t value = side.statements[s][q];
        at[s][q] = isBlankSlot(value) ? blankIndex(value) : -1;
        if (at[s][q] >= 0) ++occurrenceStart[size_t(at[s][q]) * 4 + q + 1];
      }
    for (size_t i = 1; i < occurrenceStart.size(); ++i) occurrenceStart[i] += occurrenceStart[i - 1];
    occurrences.resize(size_t(occurrenceStart.back()));
    std::vector<int32_t> fill(occurrenceStart.begin(), occurrenceStart.end() - 1);
    for (size_t s = 0; s < at.size(); ++s)
      for (size_t q = 0; q < 4; ++q)
        if (at[s][q] >= 0) occurrences[size_t(fill[size_t(at[s][q]) * 4 + q]++)] = int32_t(s);
  }
  int32_t nodeCount() const { return blankCount + statementCount; }
};

// What one side's refinement did, recorded on the first side and checked on the second:
// every step depends only on cell positions, sizes and counts, so two sides that an
// isomorphism relates take the same steps. A differing step rules out every mapping that
// extends the choices made so far.
class Trace {
 public:
  static Trace recording(std::vector<uint64_t>& into) {
    Trace trace;
    trace.record_ = &into;
    return trace;
  }
  static Trace checking(const std::vector<uint64_t>& against) {
    Trace trace;
    trace.expect_ = &against;
    return trace;
  }
  bool push(uint64_t value) {
    if (record_) {
      record_->push_back(value);
      return true;
    }
    if (at_ >= expect_->size() || (*expect_)[at_] != value) return false;
    ++at_;
    return true;
  }
  bool complete() const { return record_ || at_ == expect_->size(); }

 private:
  std::vector<uint64_t>* record_ = nullptr;
  const std::vector<uint64_t>* expect_ = nullptr;
  size_t at_ = 0;
};

// An ordered partition of a graph's nodes into cells, refined until equitable: every node of
// a cell has, for each kind of edge, as many neighbours in each cell as the others. Cells are
// named by their first position in `lab`. Splits are recorded so that they can be undone.
class Partition {
 public:
  explicit Partition(const Graph& graph) : graph_(graph) {
    const size_t n = size_t(graph.nodeCount());
    lab_.resize(n);
    where_.resize(n);
    cellOf_.resize(n);
    cellEnd_.assign(n + 1, 0);
    queued_.assign(n, 0);
    count_.assign(n, 0);
  }

  // Blank nodes in one cell, statements in one cell per shape (ordered by shape id), then
  // refined.
  bool start(const std::vector<int32_t>& shapes, Trace& trace) {
    const int32_t n = graph_.blankCount;
    for (int32_t b = 0; b < n; ++b) lab_[size_t(b)] = b;
    std::vector<int32_t> statements(size_t(graph_.statementCount));
    for (int32_t s = 0; s < graph_.statementCount; ++s) statements[size_t(s)] = s;
    std::stable_sort(statements.begin(), statements.end(),
                     [&](int32_t x, int32_t y) { return shapes[size_t(x)] < shapes[size_t(y)]; });
    for (size_t i = 0; i < statements.size(); ++i) lab_[size_t(n) + i] = n + statements[i];
    for (size_t i = 0; i < lab_.size(); ++i) where_[size_t(lab_[i])] = int32_t(i);
    if (!trace.push(uint64_t(n)) || !trace.push(statements.size())) return false;
    auto open = [&](int32_t begin, int32_t end) {
      cellEnd_[size_t(begin)] = end;
      for (int32_t i = begin; i < end; ++i) cellOf_[size_t(lab_[size_t(i)])] = begin;
      enqueue(begin);
    };
    if (n > 0) {
      open(0, n);
      ++blankCells_;
    }
    for (size_t i = 0; i < statements.size();) {
      size_t j = i;
      while (j < statements.size() && shapes[size_t(statements[j])] == shapes[size_t(statements[i])]) ++j;
      if (!trace.push(uint64_t(shapes[size_t(statements[i])])) || !trace.push(j - i)) return false;
      open(n + int32_t(i), n + int32_t(j));
      i = j;
    }
    return refine(trace);
  }

  // Puts the blank node in a cell of its own at the end of its cell, then refines.
  bool individualize(int32_t blank, Trace& trace) {
    const int32_t cell = cellOf_[size_t(blank)];
    const int32_t end = cellEnd_[size_t(cell)];
    if (!trace.push(uint64_t(cell)) || !trace.push(uint64_t(end - cell))) return false;
    swapTo(blank, end - 1);
    cellEnd_[size_t(cell)] = end - 1;
    cellEnd_[size_t(end - 1)] = end;
    cellOf_[size_t(blank)] = end - 1;
    trail_.push_back(end - 1);
    ++blankCells_;
    enqueue(end - 1);
    return refine(trace);
  }

  // Undoes the splits made since the trail had `mark` entries.
  void undo(size_t mark) {
    while (trail_.size() > mark) {
      const int32_t cell = trail_.back();
      trail_.pop_back();
      const int32_t previous = cellOf_[size_t(lab_[size_t(cell - 1)])];
      const int32_t end = cellEnd_[size_t(cell)];
      cellEnd_[size_t(previous)] = end;
      for (int32_t i = cell; i < end; ++i) cellOf_[size_t(lab_[size_t(i)])] = previous;
      if (cell < graph_.blankCount) --blankCells_;
    }
  }

  size_t mark() const { return trail_.size(); }
  bool discrete() const { return blankCells_ == graph_.blankCount; }
  int32_t at(int32_t position) const { return lab_[size_t(position)]; }
  int32_t cellOf(int32_t node) const { return cellOf_[size_t(node)]; }
  int32_t cellEnd(int32_t cell) const { return cellEnd_[size_t(cell)]; }
  bool isCell(int32_t start, int32_t end) const {
    return cellOf_[size_t(lab_[size_t(start)])] == start && cellEnd_[size_t(start)] == end;
  }

  // The first of the smallest cells of blank nodes with more than one member, or -1. Only
  // for a partition that is never undone: the cells that can still be split are those that
  // could be at the last call and those made since, so deep searches over many alike nodes
  // do not scan every cell at every level.
  int32_t targetCell() {
    std::vector<int32_t> next;
    auto consider = [&](int32_t cell) {
      if (cell < graph_.blankCount && cellOf_[size_t(lab_[size_t(cell)])] == cell &&
          cellEnd_[size_t(cell)] - cell > 1)
        next.push_back(cell);
    };
    if (!scanned_) {
      for (int32_t cell = 0; cell < graph_.blankCount; cell = cellEnd_[size_t(cell)]) consider(cell);
      scanned_ = true;
    } else {
      for (int32_t cell : open_) consider(cell);
      for (size_t i = trailSeen_; i < trail_.size(); ++i) consider(trail_[i]);
    }
    trailSeen_ = trail_.size();
    std::sort(next.begin(), next.end());
    open_ = std::move(next);
    int32_t best = -1, bestSize = 0;
    for (int32_t cell : open_) {
      const int32_t size = cellEnd_[size_t(cell)] - cell;
      if (best < 0 || size < bestSize) {
        best = cell;
        bestSize = size;
      }
    }
    return best;
  }

 private:
  void enqueue(int32_t cell) {
    if (queued_[size_t(cell)]) return;
    queued_[size_t(cell)] = 1;
    queue_.push_back(cell);
  }

  void swapTo(int32_t node, int32_t position) {
    const int32_t from = where_[size_t(node)];
    const int32_t other = lab_[size_t(position)];
    lab_[size_t(from)] = other;
    where_[size_t(other)] = from;
    lab_[size_t(position)] = node;
    where_[size_t(node)] = position;
  }

  // Refines with the queued cells as splitters until the partition is equitable; the
  // splitters' order is first in, first out, and of the parts of a split cell all but one
  // largest part are queued, unless the cell was queued itself.
  bool refine(Trace& trace) {
    bool ok = true;
    while (ok && head_ < queue_.size()) {
      const int32_t splitter = queue_[head_++];
      queued_[size_t(splitter)] = 0;
      for (int q = 0; q < 4 && ok; ++q) ok = splitBy(splitter, q, trace);
    }
    for (size_t i = head_; i < queue_.size(); ++i) queued_[size_t(queue_[i])] = 0;
    queue_.clear();
    head_ = 0;
    return ok && trace.complete();
  }

  // Counts, for every node, its edges of kind q into the splitter, and splits each cell
  // whose nodes disagree.
  bool splitBy(int32_t splitter, int q, Trace& trace) {
    const int32_t n = graph_.blankCount;
    touched_.clear();
    auto touch = [&](int32_t node) {
      if (count_[size_t(node)]++ == 0) touched_.push_back(node);
    };
    const int32_t end = cellEnd_[size_t(splitter)];
    if (splitter < n) {
      for (int32_t i = splitter; i < end; ++i) {
        const size_t slot = size_t(lab_[size_t(i)]) * 4 + size_t(q);
        for (int32_t k = graph_.occurrenceStart[slot]; k < graph_.occurrenceStart[slot + 1]; ++k)
          touch(n + graph_.occurrences[size_t(k)]);
      }
    } else {
      for (int32_t i = splitter; i < end; ++i) {
        const int32_t blank = graph_.at[size_t(lab_[size_t(i)] - n)][size_t(q)];
        if (blank >= 0) touch(blank);
      }
    }
    if (touched_.empty()) return true;
    if (!trace.push((uint64_t(uint32_t(splitter)) << 2 | uint64_t(q)) ^
                    (uint64_t(touched_.size()) << 34)))
      return reset(false);

    std::sort(touched_.begin(), touched_.end(), [&](int32_t x, int32_t y) {
      const int32_t cx = cellOf_[size_t(x)], cy = cellOf_[size_t(y)];
      return cx != cy ? cx < cy : count_[size_t(x)] < count_[size_t(y)];
    });
    for (size_t i = 0; i < touched_.size();) {
      const int32_t cell = cellOf_[size_t(touched_[i])];
      size_t j = i;
      while (j < touched_.size() && cellOf_[size_t(touched_[j])] == cell) ++j;
      if (!splitCell(cell, i, j, trace)) return reset(false);
      i = j;
    }
    return reset(true);
  }

  bool reset(bool result) {
    for (int32_t node : touched_) count_[size_t(node)] = 0;
    return result;
  }

  // Splits the cell by the counts of touched_[from, to) (ascending); untouched nodes count 0.
  bool splitCell(int32_t cell, size_t from, size_t to, Trace& trace) {
    const int32_t end = cellEnd_[size_t(cell)];
    const int32_t touched = int32_t(to - from);
    const int32_t untouched = end - cell - touched;
    const uint32_t low = count_[size_t(touched_[from])], high = count_[size_t(touched_[to - 1])];
    if (!trace.push(uint64_t(uint32_t(cell)) << 32 | uint32_t(touched)) ||
        !trace.push(uint64_t(low) << 32 | high))
      return false;
    if (untouched == 0 && low == high) return true;

    // The touched nodes go to the end of the cell in ascending count, the others stay in
    // front.
    for (int32_t k = 0; k < touched; ++k) swapTo(touched_[from + size_t(k)], end - touched + k);
    std::vector<int32_t>& parts = parts_;
    parts.clear();
    if (untouched > 0) parts.push_back(cell);
    for (size_t k = from; k < to; ++k)
      if (k == from || count_[size_t(touched_[k])] != count_[size_t(touched_[k - 1])])
        parts.push_back(end - touched + int32_t(k - from));
    const bool wasQueued = queued_[size_t(cell)];
    int32_t largest = -1, largestSize = -1;
    for (size_t p = 0; p < parts.size(); ++p) {
      const int32_t begin = parts[p];
      const int32_t stop = p + 1 < parts.size() ? parts[p + 1] : end;
      if (!trace.push(uint64_t(uint32_t(begin)) << 32 | uint32_t(stop - begin))) return false;
      cellEnd_[size_t(begin)] = stop;
      if (begin != cell) {
        for (int32_t i = begin; i < stop; ++i) cellOf_[size_t(lab_[size_t(i)])] = begin;
        trail_.push_back(begin);
        if (begin < graph_.blankCount) ++blankCells_;
      }
      if (stop - begin > largestSize) {
        largest = begin;
        largestSize = stop - begin;
      }
    }
    for (int32_t begin : parts)
      if (wasQueued || begin != largest) enqueue(begin);
    return true;
  }

  const Graph& graph_;
  std::vector<int32_t> lab_, where_, cellOf_, cellEnd_;
  std::vector<int32_t> trail_;
  int32_t blankCells_ = 0;
  std::vector<int32_t> queue_;
  size_t head_ = 0;
  std::vector<char> queued_;
  std::vector<uint32_t> count_;
  std::vector<int32_t> touched_, parts_;
  // For targetCell.
  bool scanned_ = false;
  std::vector<int32_t> open_;
  size_t trailSeen_ = 0;
};

// The connected parts of a side (blank nodes linked by the statements that name them), each
// described by the cells its nodes are in. An isomorphism maps each part onto a part with
// the same description, so the two sides must have the same descriptions.
std::vector<uint64_t> partDescriptions(const Graph& graph, const Partition& partition) {
  const int32_t n = graph.blankCount;
  std::vector<int32_t> parent(static_cast<size_t>(n));
  for (int32_t b = 0; b < n; ++b) parent[size_t(b)] = b;
  auto find = [&](int32_t b) {
    while (parent[size_t(b)] != b) b = parent[size_t(b)] = parent[size_t(parent[size_t(b)])];
    return b;
  };
  for (const auto& at : graph.at) {
    int32_t first = -1;
    for (int32_t b : at)
      if (b >= 0) {
        if (first < 0)
          first = find(b);
        else
          parent[size_t(find(b))] = first;
      }
  }
  std::unordered_map<int32_t, std::vector<int32_t>> cells;
  for (int32_t b = 0; b < n; ++b) cells[find(b)].push_back(partition.cellOf(b));
  for (int32_t s = 0; s < graph.statementCount; ++s)
    for (int32_t b : graph.at[size_t(s)])
      if (b >= 0) {
        cells[find(b)].push_back(partition.cellOf(n + s));
        break;
      }
  std::vector<uint64_t> descriptions;
  descriptions.reserve(cells.size());
  for (auto& [root, list] : cells) {
    std::sort(list.begin(), list.end());
    uint64_t h = mix(0x51ed270b27a1f3c5ull, list.size());
    for (int32_t cell : list) h = mix(h, uint64_t(uint32_t(cell)));
    descriptions.push_back(h);
  }
  std::sort(descriptions.begin(), descriptions.end());
  return descriptions;
}

// Colour refinement with individualisation. The first side follows one path: at each level
// it individualises the first node of its first smallest non-singleton cell. The second side
// tries each node of the matching cell in turn, refining after each choice and backtracking
// as soon as its refinement departs from the first side's. When the first side's partition
// is discrete the correspondence of positions is a bijection, which is checked against the
// statements themselves.
class Search {
 public:
  Search(const Side& a, const Side& b)
      : a_(a), b_(b), graphA_(a), graphB_(b), pa_(graphA_), pb_(graphB_) {}

  // The image of each of the first side's blank nodes, or none.
  std::optional<std::vector<int32_t>> run() {
    traces_.emplace_back();
    Trace record = Trace::recording(traces_[0]);
    if (!pa_.start(a_.shapes, record)) return std::nullopt;
    Trace check = Trace::checking(traces_[0]);
    if (!pb_.start(b_.shapes, check)) return std::nullopt;
    if (partDescriptions(graphA_, pa_) != partDescriptions(graphB_, pb_)) return std::nullopt;

    struct Level {
      int32_t cell, end;
      size_t mark;                      // the second side's trail before this level's choice
      int32_t first;                    // the first choice, tried before any list is made
      std::vector<int32_t> candidates;  // the others, made only once the first one failed
      size_t next = 0;
      bool listed = false;
    };
    // The second side's levels of choice; it stands at the depth of `levels`, its
    // refinement matching the first side's so far.
    std::vector<Level> levels;
    for (;;) {
      const size_t depth = levels.size();
      bool descend = false;
      if (depth + 1 > targets_.size()) extendFirstSide();
      if (targets_[depth] < 0) {
        if (auto images = leaf()) return images;
      } else {
        const int32_t cell = targets_[depth];
        const int32_t end = targetEnds_[depth];
        if (pb_.isCell(cell, end)) {
          levels.push_back(Level{cell, end, pb_.mark(), pb_.at(cell), {}, 0, false});
          descend = true;
        }
      }
      // Try the next candidate of the deepest level, backtracking over exhausted levels.
      bool moved = false;
      while (!levels.empty() && !moved) {
        Level& level = levels.back();
        pb_.undo(level.mark);
        int32_t y;
        if (descend) {
          y = level.first;
          descend = false;
        } else {
          if (!level.listed) {
            for (int32_t i = level.cell; i < level.end; ++i)
              if (pb_.at(i) != level.first) level.candidates.push_back(pb_.at(i));
            level.listed = true;
          }
          if (level.next == level.candidates.size()) {
            levels.pop_back();
            continue;
          }
          y = level.candidates[level.next++];
        }
        Trace trace = Trace::checking(traces_[levels.size()]);
        moved = pb_.individualize(y, trace);
      }
      if (!moved) return std::nullopt;
    }
  }

 private:
  // Takes the first side one level deeper along its path (or marks its end).
  void extendFirstSide() {
    const int32_t cell = pa_.targetCell();
    targets_.push_back(cell);
    targetEnds_.push_back(cell < 0 ? -1 : pa_.cellEnd(cell));
    if (cell < 0) return;
    traces_.emplace_back();
    Trace record = Trace::recording(traces_.back());
    pa_.individualize(pa_.at(cell), record);
  }

  std::optional<std::vector<int32_t>> leaf() const {
    if (!pb_.discrete()) return std::nullopt;
    const int32_t n = graphA_.blankCount;
    std::vector<int32_t> images(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) images[size_t(pa_.at(i))] = pb_.at(i);
    for (const Slots& slots : a_.statements) {
      Slots mapped = slots;
      for (int32_t& value : mapped)
        if (isBlankSlot(value)) value = blankSlot(images[size_t(blankIndex(value))]);
      if (!b_.lookup.count(mapped)) return std::nullopt;
    }
    return images;
  }

  const Side& a_;
  const Side& b_;
  Graph graphA_, graphB_;
  Partition pa_, pb_;
  // The first side's path: per level, the trace of its refinement and the cell it chooses
  // from next (-1 once discrete).
  std::vector<std::vector<uint64_t>> traces_;
  std::vector<int32_t> targets_, targetEnds_;
};

bool isBlankStatement(const BRVStatement& statement) {
  for (size_t i = 0, n = statement.positionCount(); i < n; ++i) {
    const BRVTermPtr& term = statement.position(i);
    if (term && term->isBlank()) return true;
  }
  return false;
}

bool sameSet(const BRVStatementSet& a, const BRVStatementSet& b) {
  if (a.size() != b.size()) return false;
  for (const auto& statement : a)
    if (!b.count(statement)) return false;
  return true;
}

// A set printed with one member per indented line.
std::string setDescription(const BRVStatementSet& set) {
  std::string out = "{(";
  bool first = true;
  for (const auto& statement : set) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += statement->description();
  }
  return out + "\n)}";
}

BRVTermPtr image(const BRVTermPtr& term, const BRVBijection& bijection) {
  if (!term || !term->isBlank()) return term;
  auto it = bijection.find(term);
  if (it == bijection.end() || !it->second) return term;
  return it->second->copy();
}

}  // namespace

bool BRVGraphIsomorphism::graphEnumerator(const std::vector<BRVStatementPtr>& first,
                                          const std::vector<BRVStatementPtr>& second,
                                          bool canonicalize, Error* reason) {
  auto split = [canonicalize](const std::vector<BRVStatementPtr>& statements,
                              BRVStatementSet& ground, BRVStatementSet& blank) {
    for (const auto& statement : statements) {
      if (!statement) continue;
      // Statements are immutable: without canonicalisation they go in as they are.
      BRVStatementPtr copy =
          canonicalize
              ? std::dynamic_pointer_cast<const BRVStatement>(statement->copyWithCanonicalization())
              : statement;
      if (!copy) continue;
      (isBlankStatement(*copy) ? blank : ground).insert(std::move(copy));
    }
  };
  BRVStatementSet groundA, blankA, groundB, blankB;
  split(first, groundA, blankA);
  split(second, groundB, blankB);

  if (!sameSet(groundA, groundB)) {
    Error::set(reason, kBRVGraphIsomorphismErrorDomain, 1,
               stringWithFormat("models have different sets of statements without blanks: %@\n%@",
                                setDescription(groundA), setDescription(groundB)));
    return false;
  }
  if (blankA.empty() && blankB.empty()) return true;
  if (findBijectionFrom(blankA, blankB)) return true;
  Error::set(reason, kBRVGraphIsomorphismErrorDomain, 1,
             "no bijection found between blank node sets");
  return false;
}

std::optional<BRVBijection> BRVGraphIsomorphism::findBijectionFrom(const BRVStatementSet& from,
                                                                   const BRVStatementSet& to) {
  Encoder encoder;
  Side a = encoder.encode(from);
  Side b = encoder.encode(to);
  if (a.blanks.size() != b.blanks.size()) return std::nullopt;
  // Without blank nodes there is nothing to map; the sets must then be equal as they are.
  if (a.blanks.empty()) return sameSet(from, to) ? std::optional(BRVBijection()) : std::nullopt;
  // A one-to-one mapping of blank nodes maps distinct statements to distinct statements.
  if (a.statements.size() != b.statements.size()) return std::nullopt;

  auto images = Search(a, b).run();
  if (!images) return std::nullopt;
  BRVBijection bijection;
  bijection.reserve(images->size());
  for (size_t i = 0; i < images->size(); ++i)
    bijection.insert({a.blanks[i], b.blanks[size_t((*images)[i])]});
  return bijection;
}

BRVStatementPtr BRVGraphIsomorphism::mapObject(const BRVStatement& statement,
                                               const BRVBijection& bijection) {
  if (statement.isQuad())
    return BRVQuad::initWithSubject(image(statement.subject(), bijection),
                                    image(statement.predicate(), bijection),
                                    image(statement.object(), bijection),
                                    image(statement.graph(), bijection));
  return BRVTriple::initWithSubject(image(statement.subject(), bijection),
                                    image(statement.predicate(), bijection),
                                    image(statement.object(), bijection));
}

BRVQueryBindings BRVGraphIsomorphism::mapObject(const BRVQueryBindings& row,
                                                const BRVBijection& bijection) {
  std::vector<BRVQueryBindings::Entry> entries;
  entries.reserve(row.count());
  for (const auto& [name, term] : row) entries.emplace_back(name, image(term, bijection));
  return BRVQueryBindings(std::move(entries));
}

void BRVGraphIsomorphism::enumeratePermutationsOfIndexesWithCount(
    uint64_t count, const BRVPermutationBlock& block) {
  if (count == 0) {
    logMessage("*** trying to enumerate permutations with zero items");
    return;
  }
  std::vector<int32_t> permutation(count, 0);
  constructPermutation(std::vector<bool>(count, false), permutation, 0, count - 1, block);
}

bool constructPermutation(const std::vector<bool>& used, std::span<int32_t> permutation,
                          int32_t position, uint64_t largest, const BRVPermutationBlock& block) {
  // Guard the buffer: a position past its end would write outside it.
  if (position < 0 || uint64_t(position) > largest || largest >= permutation.size()) return false;
  // The free indexes in ascending order; the positions to fill take them in every order.
  std::vector<int32_t> free;
  for (uint64_t i = 0; i <= largest; ++i)
    if (i >= used.size() || !used[i]) free.push_back(int32_t(i));
  const size_t slots = size_t(largest) - size_t(position) + 1;
  if (free.size() < slots) return false;
  // Iterative, so that long permutations need no deep stack: the first `slots` entries are
  // the arrangement, and reversing the unused rest before each step makes next_permutation
  // give the next arrangement in lexicographic order.
  const std::span<const int32_t> whole(permutation.data(), size_t(largest) + 1);
  const auto middle = free.begin() + std::ptrdiff_t(slots);
  do {
    std::copy(free.begin(), middle, permutation.begin() + position);
    if (block && block(whole)) return true;
    if (!block) return false;
    std::reverse(middle, free.end());
  } while (std::next_permutation(free.begin(), free.end()));
  return false;
}
