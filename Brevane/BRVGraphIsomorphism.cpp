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
  std::vector<int32_t> shapes;  // statement -> shape id
  // statement -> its distinct blank nodes in order of first position, and how many
  std::vector<std::array<int32_t, 4>> blanksOf;
  std::vector<uint8_t> blankCount;
  std::vector<BRVTermPtr> blanks;                 // index -> term, in order of first use
  std::vector<std::vector<int32_t>> incident;     // blank -> statements naming it, once each
  std::unordered_set<Slots, SlotsHash> lookup;    // the encoded statements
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
          if (added) {
            side.blanks.push_back(term);
            side.incident.emplace_back();
          }
          slots[q] = blankSlot(it->second);
        } else {
          auto [it, added] = ground_.try_emplace(term, int32_t(ground_.size()));
          (void)added;
          slots[q] = it->second;
        }
      }
      const int32_t index = int32_t(side.statements.size());
      std::array<int32_t, 4> distinct{};
      uint8_t count = 0;
      Slots shape = slots;
      for (size_t q = 0; q < 4; ++q) {
        if (!isBlankSlot(slots[q])) continue;
        int32_t blank = blankIndex(slots[q]);
        uint8_t ordinal = 0;
        while (ordinal < count && distinct[ordinal] != blank) ++ordinal;
        if (ordinal == count) {
          distinct[count++] = blank;
          side.incident[size_t(blank)].push_back(index);
        }
        shape[q] = blankSlot(ordinal);
      }
      auto [shapeIt, added] = shapes_.try_emplace(shape, int32_t(shapes_.size()));
      (void)added;
      side.statements.push_back(slots);
      side.shapes.push_back(shapeIt->second);
      side.blanksOf.push_back(distinct);
      side.blankCount.push_back(count);
      side.lookup.insert(slots);
    }
    return side;
  }

  size_t shapeCount() const { return shapes_.size(); }

 private:
  TermIds ground_;
  std::unordered_map<Slots, int32_t, SlotsHash> shapes_;
};

// Which positions of a statement hold the given blank node, as a bit mask.
uint64_t positionsOf(const Slots& slots, int32_t blank) {
  uint64_t mask = 0;
  for (size_t q = 0; q < 4; ++q)
    if (slots[q] == blankSlot(blank)) mask |= uint64_t(1) << q;
  return mask;
}

// Colours of blank nodes that an isomorphism must preserve: first the shapes of the
// statements a node occurs in and at which positions, then, round by round, also the colours
// of the blank nodes next to it. Both sides are refined together with the same function, so
// a node and its image always share a colour.
void refineColours(const Side& a, const Side& b, std::vector<uint64_t>& colourA,
                   std::vector<uint64_t>& colourB) {
  auto initial = [](const Side& side, std::vector<uint64_t>& colours) {
    colours.assign(side.blanks.size(), 0);
    std::vector<uint64_t> parts;
    for (size_t v = 0; v < side.blanks.size(); ++v) {
      parts.clear();
      for (int32_t s : side.incident[v])
        parts.push_back(mix(uint64_t(side.shapes[size_t(s)]) + 1,
                            positionsOf(side.statements[size_t(s)], int32_t(v))));
      std::sort(parts.begin(), parts.end());
      uint64_t h = 0x51ed270b27a1f3c5ull;
      for (uint64_t part : parts) h = mix(h, part);
      colours[v] = h;
    }
  };
  auto round = [](const Side& side, const std::vector<uint64_t>& colours) {
    std::vector<uint64_t> next(colours.size());
    std::vector<uint64_t> parts;
    for (size_t v = 0; v < side.blanks.size(); ++v) {
      parts.clear();
      for (int32_t s : side.incident[v]) {
        const Slots& slots = side.statements[size_t(s)];
        uint64_t h = mix(uint64_t(side.shapes[size_t(s)]) + 1, positionsOf(slots, int32_t(v)));
        for (uint8_t k = 0; k < side.blankCount[size_t(s)]; ++k)
          h = mix(h, colours[size_t(side.blanksOf[size_t(s)][k])]);
        parts.push_back(h);
      }
      std::sort(parts.begin(), parts.end());
      uint64_t h = colours[v];
      for (uint64_t part : parts) h = mix(h, part);
      next[v] = h;
    }
    return next;
  };
  auto classes = [](const std::vector<uint64_t>& x, const std::vector<uint64_t>& y) {
    std::unordered_set<uint64_t> all(x.begin(), x.end());
    all.insert(y.begin(), y.end());
    return all.size();
  };

  initial(a, colourA);
  initial(b, colourB);
  size_t count = classes(colourA, colourB);
  // Refinement can take as many rounds as a chain is long; the search prunes the rest, so a
  // bounded number of rounds is enough.
  const size_t total = colourA.size() + colourB.size();
  for (int rounds = 0; rounds < 32 && count < total; ++rounds) {
    auto nextA = round(a, colourA);
    auto nextB = round(b, colourB);
    size_t nextCount = classes(nextA, nextB);
    if (nextCount == count) break;
    colourA = std::move(nextA);
    colourB = std::move(nextB);
    count = nextCount;
  }
}

// The backtracking search. Positions of the permutation are the second side's blank nodes
// (Y) in order; the value at position i is the first side's blank node (X) that maps to
// Y[i]. Trying positions in order and values in ascending order visits permutations in
// lexicographic order, and every pruning below only drops permutations under which the
// mapped first side cannot equal the second, so the first complete mapping found is the
// first that an exhaustive enumeration would find.
class Search {
 public:
  Search(const Side& a, const Side& b, size_t shapeCount) : a_(a), b_(b) {
    n_ = a.blanks.size();
    assignedTo_.assign(n_, -1);
    assignedX_.assign(n_, -1);
    domains_.resize(n_);
    queued_.assign(b.statements.size(), 0);
    groupSize_.assign(shapeCount, 0);
    for (size_t s = 0; s < a.statements.size(); ++s) {
      ++groupSize_[size_t(a.shapes[s])];
      group_[a.shapes[s]].push_back(int32_t(s));
      for (uint8_t k = 0; k < a.blankCount[s]; ++k)
        byShapeOrdinalNode_[nodeKey(a.shapes[s], k, a.blanksOf[s][k])].push_back(int32_t(s));
    }
  }

  // False when some invariant already rules out every mapping.
  bool prepare() {
    // A mapping carries statements of one shape onto statements of the same shape.
    std::vector<size_t> shapesOfB(groupSize_.size(), 0);
    for (int32_t shape : b_.shapes) ++shapesOfB[size_t(shape)];
    if (shapesOfB != groupSize_) return false;

    std::vector<uint64_t> colourA, colourB;
    refineColours(a_, b_, colourA, colourB);
    std::unordered_map<uint64_t, int32_t> classIds;
    classOfX_.resize(n_);
    classOfY_.resize(n_);
    for (size_t x = 0; x < n_; ++x) {
      auto [it, added] = classIds.try_emplace(colourA[x], int32_t(classIds.size()));
      if (added) members_.emplace_back();
      classOfX_[x] = it->second;
      members_[size_t(it->second)].push_back(int32_t(x));  // ascending
    }
    std::vector<size_t> sizesOfB(members_.size(), 0);
    for (size_t y = 0; y < n_; ++y) {
      auto it = classIds.find(colourB[y]);
      if (it == classIds.end()) return false;
      classOfY_[y] = it->second;
      ++sizesOfB[size_t(it->second)];
    }
    for (size_t c = 0; c < members_.size(); ++c)
      if (sizesOfB[c] != members_[c].size()) return false;
    return true;
  }

  // The value at each position of the first mapping found, or none.
  std::optional<std::vector<int32_t>> run() {
    if (n_ == 0) return verifyAll() ? std::optional(std::vector<int32_t>()) : std::nullopt;
    // Values are taken from the position's domain as it stood when the position was opened;
    // everything deeper is undone before the next value is tried, so the domain reads the
    // same each time and needs no copy.
    struct Frame {
      int32_t y;
      size_t next = 0;
      int32_t x = -1;
      size_t mark = 0;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.x != -1) {
        unassign(frame.y, frame.x, frame.mark);
        frame.x = -1;
      }
      const int32_t y = frame.y;
      const std::vector<int32_t>& items = domainItems(y);
      while (frame.next < items.size() && assignedTo_[size_t(items[frame.next])] != -1) ++frame.next;
      if (frame.next == items.size()) {
        stack.pop_back();
        continue;
      }
      const int32_t x = items[frame.next++];
      frame.x = x;
      frame.mark = trail_.size();
      assign(y, x);
      if (!mappedStatementsExist(x) || !propagate(y)) continue;
      if (size_t(y) + 1 == n_) {
        if (verifyAll()) return assignedX_;
        continue;
      }
      stack.push_back(Frame{y + 1});
    }
    return std::nullopt;
  }

 private:
  // A domain is the whole colour class of its position until the search narrows it.
  struct Domain {
    bool whole = true;
    std::vector<int32_t> items;  // ascending
  };

  static uint64_t nodeKey(int32_t shape, uint8_t ordinal, int32_t node) {
    return (uint64_t(uint32_t(shape)) << 34) | (uint64_t(ordinal) << 32) | uint32_t(node);
  }

  bool contains(int32_t y, int32_t x) const {
    const Domain& d = domains_[size_t(y)];
    if (d.whole) return classOfX_[size_t(x)] == classOfY_[size_t(y)];
    return std::binary_search(d.items.begin(), d.items.end(), x);
  }
  size_t domainSize(int32_t y) const {
    const Domain& d = domains_[size_t(y)];
    return d.whole ? members_[size_t(classOfY_[size_t(y)])].size() : d.items.size();
  }
  const std::vector<int32_t>& domainItems(int32_t y) const {
    const Domain& d = domains_[size_t(y)];
    return d.whole ? members_[size_t(classOfY_[size_t(y)])] : d.items;
  }
  template <typename F>
  void forEach(int32_t y, F&& f) const {
    for (int32_t x : domainItems(y)) f(x);
  }
  // Whether X may still go to position y: in its domain and not taken by another position.
  bool usable(int32_t y, int32_t x) const {
    int32_t owner = assignedTo_[size_t(x)];
    return (owner == -1 || owner == y) && contains(y, x);
  }

  void narrow(int32_t y, std::vector<int32_t> items) {
    trail_.emplace_back(y, std::move(domains_[size_t(y)]));
    domains_[size_t(y)] = Domain{false, std::move(items)};
  }

  void assign(int32_t y, int32_t x) {
    assignedTo_[size_t(x)] = y;
    assignedX_[size_t(y)] = x;
    const Domain& d = domains_[size_t(y)];
    if (d.whole || d.items.size() != 1) narrow(y, {x});
  }

  void unassign(int32_t y, int32_t x, size_t mark) {
    while (trail_.size() > mark) {
      domains_[size_t(trail_.back().first)] = std::move(trail_.back().second);
      trail_.pop_back();
    }
    assignedTo_[size_t(x)] = -1;
    assignedX_[size_t(y)] = -1;
  }

  Slots mapped(const Slots& slots) const {
    Slots out = slots;
    for (int32_t& value : out)
      if (isBlankSlot(value)) value = blankSlot(assignedTo_[size_t(blankIndex(value))]);
    return out;
  }

  // Every statement of the first side whose blank nodes are now all mapped must map onto a
  // statement of the second.
  bool mappedStatementsExist(int32_t x) const {
    for (int32_t s : a_.incident[size_t(x)]) {
      bool complete = true;
      for (uint8_t k = 0; k < a_.blankCount[size_t(s)] && complete; ++k)
        complete = assignedTo_[size_t(a_.blanksOf[size_t(s)][k])] != -1;
      if (complete && !b_.lookup.count(mapped(a_.statements[size_t(s)]))) return false;
    }
    return true;
  }

  bool verifyAll() const {
    if (a_.statements.size() != b_.statements.size()) return false;
    for (const Slots& slots : a_.statements)
      if (!b_.lookup.count(mapped(slots))) return false;
    return true;
  }

  // Every statement of the second side is the image of a statement of the first with the
  // same shape; keep in each domain only the values that such a statement still supports.
  bool propagate(int32_t y) {
    std::vector<int32_t> queue;
    auto enqueue = [&](int32_t node, int32_t except) {
      for (int32_t t : b_.incident[size_t(node)])
        if (t != except && !queued_[size_t(t)]) {
          queued_[size_t(t)] = 1;
          queue.push_back(t);
        }
    };
    enqueue(y, -1);
    bool ok = true;
    while (!queue.empty()) {
      int32_t t = queue.back();
      queue.pop_back();
      queued_[size_t(t)] = 0;
      if (!ok) continue;
      ok = revise(t, enqueue);
    }
    return ok;
  }

  template <typename Enqueue>
  bool revise(int32_t t, Enqueue& enqueue) {
    const uint8_t count = b_.blankCount[size_t(t)];
    const auto& ys = b_.blanksOf[size_t(t)];
    const int32_t shape = b_.shapes[size_t(t)];
    std::array<std::vector<int32_t>, 4>& support = support_;
    for (uint8_t k = 0; k < count; ++k) support[k].clear();

    auto consider = [&](int32_t s) {
      const auto& xs = a_.blanksOf[size_t(s)];
      for (uint8_t k = 0; k < count; ++k)
        if (!usable(ys[k], xs[k])) return;
      for (uint8_t k = 0; k < count; ++k) support[k].push_back(xs[k]);
    };
    // Walk the smaller of the shape's statements and the statements reachable from the
    // tightest domain.
    uint8_t tightest = 0;
    for (uint8_t k = 1; k < count; ++k)
      if (domainSize(ys[k]) < domainSize(ys[tightest])) tightest = k;
    if (domainSize(ys[tightest]) < groupSize_[size_t(shape)]) {
      forEach(ys[tightest], [&](int32_t x) {
        auto it = byShapeOrdinalNode_.find(nodeKey(shape, tightest, x));
        if (it == byShapeOrdinalNode_.end()) return;
        for (int32_t s : it->second) consider(s);
      });
    } else {
      auto it = group_.find(shape);
      if (it != group_.end())
        for (int32_t s : it->second) consider(s);
    }

    for (uint8_t k = 0; k < count; ++k) {
      auto& items = support[k];
      if (items.empty()) return false;
      std::sort(items.begin(), items.end());
      items.erase(std::unique(items.begin(), items.end()), items.end());
      if (items.size() < domainSize(ys[k])) {
        narrow(ys[k], items);
        enqueue(ys[k], t);
      }
    }
    return true;
  }

  const Side& a_;
  const Side& b_;
  size_t n_ = 0;
  std::vector<int32_t> classOfX_, classOfY_;
  std::vector<std::vector<int32_t>> members_;
  std::vector<Domain> domains_;
  std::vector<std::pair<int32_t, Domain>> trail_;
  std::vector<int32_t> assignedTo_;  // X -> position, or -1
  std::vector<int32_t> assignedX_;   // position -> X, or -1
  std::vector<size_t> groupSize_;
  std::unordered_map<int32_t, std::vector<int32_t>> group_;
  std::unordered_map<uint64_t, std::vector<int32_t>> byShapeOrdinalNode_;
  std::vector<char> queued_;
  std::array<std::vector<int32_t>, 4> support_;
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

  Search search(a, b, encoder.shapeCount());
  if (!search.prepare()) return std::nullopt;
  auto values = search.run();
  if (!values) return std::nullopt;
  BRVBijection bijection;
  bijection.reserve(values->size());
  for (size_t i = 0; i < values->size(); ++i)
    bijection.insert({a.blanks[size_t((*values)[i])], b.blanks[i]});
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
