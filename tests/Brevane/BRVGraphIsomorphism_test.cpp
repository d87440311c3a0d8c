/*
 * Tests the search for a mapping between blank nodes that turns one set of RDF statements into
 * another, together with the helpers it exposes for enumerating permutations and replacing terms.
 * Some tests ask for a yes or no with an error reason; others call the bijection search directly
 * and apply the mapping to prove it. A slow search over all permutations, kept here, is the
 * reference for small random graphs. Rings, regular graphs, lists and interchangeable nodes then
 * hold the real search to sizes where trying permutations would be hopeless.
 */
#include "Brevane/BRVGraphIsomorphism.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <unordered_set>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"
#include "Brevane/support/HardGraphs.h"
#include "Platform/Error.h"
#include "Platform/Format.h"
#include "Platform/Log.h"
#include "Platform/Numbers.h"

namespace {

using hardgraphs::blank;
using hardgraphs::chain;
using hardgraphs::iri;
using hardgraphs::link;

BRVTermPtr integer(const char* value) { return BRVLiteral::initWithValueDatatype(value, xsd::integer); }
BRVStatementPtr triple(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o) {
  return BRVTriple::initWithSubject(std::move(s), std::move(p), std::move(o));
}
BRVStatementPtr quad(BRVTermPtr s, BRVTermPtr p, BRVTermPtr o, BRVTermPtr g) {
  return BRVQuad::initWithSubject(std::move(s), std::move(p), std::move(o), std::move(g));
}
// Repeated statements collapse here, so the set can be smaller than the vector. findBijectionFrom
// is given such sets, while graphEnumerator is given the raw lists.
BRVStatementSet setOf(const std::vector<BRVStatementPtr>& statements) {
  BRVStatementSet set;
  for (const auto& statement : statements) set.insert(statement);
  return set;
}

// Takes `reason` before `canonicalize`, the reverse of graphEnumerator's order, so a call can ask
// for the reason and leave canonicalisation off by default.
bool isomorphic(const std::vector<BRVStatementPtr>& a, const std::vector<BRVStatementPtr>& b,
                Error* reason = nullptr, bool canonicalize = false) {
  return BRVGraphIsomorphism::graphEnumerator(a, b, canonicalize, reason);
}

// Follows the map's own iteration order, which the expected text in FindBijectionDirectly depends
// on.
std::string printed(const BRVBijection& bijection) {
  std::string out;
  for (const auto& [from, to] : bijection) out += from->description() + "->" + to->description() + " ";
  return out;
}

// The search as it is defined: permutations of the first side's blank nodes in
// lexicographic order, each tried by mapping every statement; the first that fits wins.
std::optional<BRVBijection> exhaustive(const BRVStatementSet& a, const BRVStatementSet& b) {
  // Lists each blank node once, in the order the set yields its statements. The isEqual scan is
  // needed because one node can turn up in several statements and positions; a node listed twice
  // would spoil the count compared below.
  auto blanksOf = [](const BRVStatementSet& set) {
    std::vector<BRVTermPtr> blanks;
    for (const auto& statement : set)
      for (const auto& term : statement->allValues())
        if (term->isBlank() && std::none_of(blanks.begin(), blanks.end(), [&](const BRVTermPtr& t) {
              return t->isEqual(*term);
            }))
          blanks.push_back(term);
    return blanks;
  };
  auto x = blanksOf(a);
  auto y = blanksOf(b);
  // A one-to-one mapping needs equally many blank nodes on both sides, and the loop below indexes
  // x and y with the same range.
  if (x.size() != y.size()) return std::nullopt;
  // The enumerator makes no callback for zero items, so this case has to be answered before it is
  // called.
  if (x.empty()) return BRVBijection();
  std::optional<BRVBijection> found;
  BRVGraphIsomorphism::enumeratePermutationsOfIndexesWithCount(
      x.size(), [&](std::span<const int32_t> p) {
        BRVBijection bijection;
        // Position i of the permutation picks the node of the first side that goes to y[i]. With p
        // = {1, 0}, x[1] maps to y[0] and x[0] to y[1].
        for (size_t i = 0; i < p.size(); ++i) bijection.insert({x[size_t(p[i])], y[i]});
        BRVStatementSet mapped;
        for (const auto& statement : a) mapped.insert(BRVGraphIsomorphism::mapObject(*statement, bijection));
        // Equal sizes, together with every mapped statement being found in b, mean the two sets
        // are equal. Without the size check, a mapping onto only part of b would pass.
        if (mapped.size() != b.size()) return false;
        for (const auto& statement : mapped)
          if (!b.count(statement)) return false;
        found = bijection;
        // True ends the enumeration, so `found` keeps the first mapping that fits; the false
        // returns above move on to the next permutation.
        return true;
      });
  return found;
}

// The bijection is one-to-one, covers the blank nodes of `a` and maps `a` onto `b` exactly.
void expectCarries(const BRVBijection& bijection, const BRVStatementSet& a, const BRVStatementSet& b) {
  std::unordered_set<BRVTermPtr, BRVTermHash, BRVTermEqual> images;
  for (const auto& [from, to] : bijection) {
    EXPECT_TRUE(from->isBlank() && to->isBlank());
    EXPECT_TRUE(images.insert(to).second) << to->description() << " is the image of two blank nodes";
  }
  BRVStatementSet mapped;
  for (const auto& statement : a) {
    for (const auto& term : statement->allValues())
      if (term->isBlank()) {
        // mapObject leaves a node without an image as it is, so a gap in the bijection could go
        // unseen if the labels happened to agree; it is checked here on its own.
        EXPECT_TRUE(bijection.count(term)) << term->description() << " has no image";
      }
    mapped.insert(BRVGraphIsomorphism::mapObject(*statement, bijection));
  }
  // The membership test below only shows that the mapped statements lie within b; equal sizes turn
  // that into equality.
  EXPECT_EQ(mapped.size(), b.size());
  for (const auto& statement : mapped) EXPECT_TRUE(b.count(statement)) << statement->description();
}

TEST(BRVGraphIsomorphism, GroundStatementsMatchWhateverTheOrderAndRepeats) {
  auto s1 = triple(iri("x:s"), iri("x:p"), iri("x:o"));
  auto s2 = quad(iri("x:s"), iri("x:p"), iri("x:o"), iri("x:g"));
  auto s3 = triple(iri("x:s"), iri("x:q"), BRVLiteral::initWithValue("v"));
  EXPECT_TRUE(isomorphic({s1, s2, s3}, {s3, s1, s2, s1, s3}));
  EXPECT_TRUE(isomorphic({}, {}));
  // A triple is not the quad with the same three terms.
  Error reason;
  // The quad reduced to a triple equals s1, so only the extra s2 makes the two sides differ.
  EXPECT_FALSE(isomorphic({s1}, {BRVTriple::tripleFromQuad(*s2), s2}, &reason));
  EXPECT_FALSE(isomorphic({s1}, {s2}, &reason));
}

TEST(BRVGraphIsomorphism, DifferentGroundStatementsFailFirst) {
  auto same = link("a", "b");
  auto s1 = triple(iri("x:s"), iri("x:p"), iri("x:o"));
  auto s2 = triple(iri("x:s"), iri("x:p"), iri("x:other"));
  Error reason;
  // The blank parts, one link on each side, would match with a to x and b to y. The failure can
  // therefore only come from the ground statements, which the reason lists in full.
  EXPECT_FALSE(isomorphic({same, s1}, {link("x", "y"), s2}, &reason));
  EXPECT_EQ(reason.domain(), "us.ombrel.brevane.graph-isomorphism");
  EXPECT_EQ(reason.code(), 1);
  EXPECT_EQ(reason.description(),
            "models have different sets of statements without blanks: {(\n    <x:s> <x:p> <x:o> .\n)}\n"
            "{(\n    <x:s> <x:p> <x:other> .\n)}");
  EXPECT_FALSE(isomorphic({same, s1}, {same}, nullptr));  // no place given: just the answer
}

TEST(BRVGraphIsomorphism, BlankNodeStructureDecides) {
  // Several rows need more than counting. In "loop onto edge" both sides have two nodes and two
  // links, but a and b link to themselves while x and y link to each other. In the last row the
  // first side has two blank nodes, a and g, and the second has a single node filling both
  // positions.
  struct Case {
    const char* name;
    std::vector<BRVStatementPtr> a, b;
    bool isomorphic;
  } cases[] = {
      {"path onto path", {link("a", "b"), link("b", "c")}, {link("x", "y"), link("y", "z")}, true},
      {"path onto reversed listing", {link("a", "b"), link("b", "c")}, {link("y", "z"), link("x", "y")}, true},
      {"path onto a fork", {link("a", "b"), link("b", "c")}, {link("x", "y"), link("z", "y")}, false},
      {"two blank nodes against three", {link("a", "b"), link("a", "a")}, {link("x", "y"), link("x", "z")}, false},
      {"loop onto loop", {link("a", "a")}, {link("x", "x")}, true},
      {"loop onto edge", {link("a", "a"), link("b", "b")}, {link("x", "y"), link("y", "x")}, false},
      {"only one side has blank nodes", {link("a", "b")}, {}, false},
      {"blank graph names", {quad(blank("a"), iri("x:p"), iri("x:o"), blank("g"))},
       {quad(blank("h"), iri("x:p"), iri("x:o"), blank("t"))}, true},
      {"graph name is not a subject", {quad(blank("a"), iri("x:p"), iri("x:o"), blank("g"))},
       {quad(blank("a"), iri("x:p"), iri("x:o"), blank("a"))}, false},
  };
  for (const auto& c : cases) {
    // A fresh error for each row, so a description left by an earlier row cannot satisfy the
    // checks below.
    Error reason;
    EXPECT_EQ(isomorphic(c.a, c.b, &reason), c.isomorphic) << c.name;
    if (!c.isomorphic) {
      EXPECT_EQ(reason.description(), "no bijection found between blank node sets") << c.name;
      EXPECT_EQ(reason.code(), 1) << c.name;
    }
    // Being isomorphic does not depend on which side comes first, so swapping the arguments must
    // give the same answer.
    EXPECT_EQ(isomorphic(c.b, c.a), c.isomorphic) << c.name << " (reversed)";
  }
}

TEST(BRVGraphIsomorphism, CanonicalisationOnlyWhenAsked) {
  // The forms 01 and 1 are swapped between the two sides. Compared as written they are different
  // literals and no mapping of b to c helps; in canonical form they are the same integer.
  auto a = std::vector<BRVStatementPtr>{triple(blank("b"), iri("x:p"), integer("01")),
                                        triple(iri("x:s"), iri("x:p"), integer("1"))};
  auto b = std::vector<BRVStatementPtr>{triple(blank("c"), iri("x:p"), integer("1")),
                                        triple(iri("x:s"), iri("x:p"), integer("01"))};
  Error reason;
  EXPECT_FALSE(isomorphic(a, b, &reason, false));
  EXPECT_TRUE(isomorphic(a, b, &reason, true));
}

TEST(BRVGraphIsomorphism, FindBijectionDirectly) {
  auto a = setOf({link("a", "b"), link("b", "c")});
  auto b = setOf({link("x", "y"), link("y", "z")});
  auto bijection = BRVGraphIsomorphism::findBijectionFrom(a, b);
  ASSERT_TRUE(bijection);
  // Only one mapping is possible: a is the one node with no link in and c the one with no link
  // out, so they must go to x and z, and b to y.
  EXPECT_EQ(printed(*bijection), "_:a->_:x _:b->_:y _:c->_:z ");

  auto ground = setOf({triple(iri("x:s"), iri("x:p"), iri("x:o"))});
  auto otherGround = setOf({triple(iri("x:s"), iri("x:p"), iri("x:other"))});
  // An empty bijection is a success with nothing to map, which callers must tell apart from no
  // value at all.
  auto none = BRVGraphIsomorphism::findBijectionFrom(ground, ground);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Nothing to map does not make different statements the same.
  EXPECT_FALSE(BRVGraphIsomorphism::findBijectionFrom(ground, otherGround));
}

TEST(BRVGraphIsomorphism, AgreesWithTheExhaustiveSearch) {
  // Small random graphs with symmetries, against relabelled and shuffled copies, some of
  // them altered: the search must agree with the exhaustive one on the answer, and the
  // bijection it finds must carry one set onto the other.
  std::mt19937 random(20260);
  const char* predicates[] = {"x:p", "x:q"};
  int isomorphicPairs = 0;
  // The seed is fixed, so a rerun of the same build repeats the same graphs, and the round number
  // in a failure message is enough to find the case again.
  for (int round = 0; round < 300; ++round) {
    // At most six blank nodes on a side, which keeps the exhaustive search to 6! = 720
    // permutations a round.
    int n = 1 + int(random() % 6);
    int count = 1 + int(random() % 7);
    std::vector<BRVStatementPtr> a;
    // One time in four the position gets one of two shared IRIs, x:n0 or x:n1, which relabelling
    // leaves alone; otherwise it gets a blank node. The index is reduced modulo 2 for the IRIs
    // only.
    auto node = [&](const std::string& prefix, int index) {
      return random() % 4 == 0 ? iri("x:n" + formatInteger(index % 2)) : blank(prefix + formatInteger(index));
    };
    for (int i = 0; i < count; ++i) {
      auto s = node("a", int(random() % unsigned(n)));
      auto o = node("a", int(random() % unsigned(n)));
      if (random() % 3 == 0)
        a.push_back(quad(s, iri(predicates[random() % 2]), o, blank("a" + formatInteger(random() % unsigned(n)))));
      else
        a.push_back(triple(s, iri(predicates[random() % 2]), o));
    }
    // Becomes a random permutation of 0 to n - 1: node a<i> is renamed b<relabel[i]>. Since no two
    // nodes get the same new label, the copy is isomorphic to the original until a statement is
    // altered.
    std::vector<int> relabel(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) relabel[size_t(i)] = i;
    std::shuffle(relabel.begin(), relabel.end(), random);
    BRVReplacementMap map;
    for (int i = 0; i < n; ++i)
      map.set(blank("a" + formatInteger(i)), blank("b" + formatInteger(relabel[size_t(i)])));
    std::vector<BRVStatementPtr> b;
    for (const auto& statement : a)
      b.push_back(std::dynamic_pointer_cast<const BRVStatement>(statement->copyReplacingValues(map)));
    // Besides hiding the original order, the shuffle makes the last element a random one, and that
    // is the element replaced in every third round.
    std::shuffle(b.begin(), b.end(), random);
    // The altered copy can still be isomorphic, for instance when the new statement matches the
    // one it replaces, so the expected answer is computed below and not assumed.
    if (round % 3 == 0) b.back() = triple(blank("b0"), iri("x:q"), blank("b" + formatInteger(random() % unsigned(n))));

    auto setA = setOf(a);
    auto setB = setOf(b);
    auto expected = exhaustive(setA, setB);
    auto actual = BRVGraphIsomorphism::findBijectionFrom(setA, setB);
    // Only the answers are compared, because a symmetric graph has several valid bijections and
    // the two searches need not pick the same one. Stopping here on a mismatch also keeps `actual`
    // from being dereferenced while empty.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << "round " << round;
    if (expected) {
      ++isomorphicPairs;
      expectCarries(*actual, setA, setB);
    }
  }
  // Makes sure the bijection check had real work. Of the 300 rounds, the 200 whose number is not
  // divisible by 3 leave the copy unaltered.
  EXPECT_GT(isomorphicPairs, 100);
}

TEST(BRVGraphIsomorphism, LargeChainsAndRingsAreQuick) {
  for (int n : {12, 16, 40, 300}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(isomorphic(chain("a", n, false, 1), chain("b", n, false, 2)));
    EXPECT_TRUE(isomorphic(chain("a", n, true, 3), chain("b", n, true, 4)));
    // An open chain has two end nodes and a ring has none, so the two never match even with
    // equally many nodes.
    EXPECT_FALSE(isomorphic(chain("a", n, false, 5), chain("b", n, true, 6)));
    // The same number of blank nodes and statements, each node with one link in and one
    // out, but two rings instead of one.
    auto twoRings = chain("b", n / 2, true, 7);
    // Taking n - n / 2 keeps the total at n even if an odd size is added to the list, and the
    // separate prefix keeps the second ring's nodes from merging with the first's.
    auto other = chain("c", n - n / 2, true, 8);
    twoRings.insert(twoRings.end(), other.begin(), other.end());
    Error reason;
    EXPECT_FALSE(isomorphic(chain("a", n, true, 9), twoRings, &reason));
    EXPECT_EQ(reason.description(), "no bijection found between blank node sets");
  }
}

TEST(BRVGraphIsomorphism, StructureAloneTellsBlankNodesApart) {
  // Pairs that used to take minutes or more, at sizes that keep the test quick; the
  // benchmark runs them at full size.
  using namespace hardgraphs;
  // T(8) and the three Chang graphs are the hardest rows for simple counting: all are strongly
  // regular with the same parameters, 28 nodes of degree 12, so neither degrees nor numbers of
  // common neighbours tell them apart.
  const struct {
    const char* name;
    // Functions instead of finished lists, so a graph is built only when its row runs. In the
    // 3-regular rows the same number given to cubic yields the same graph (13 and 13), and
    // different numbers yield different ones (16 and 18).
    std::function<std::vector<BRVStatementPtr>()> a, b;
    bool isomorphic;
  } cases[] = {
      {"a 1,000-ring against two 500-rings", [] { return rings("a", {1000}, 1); },
       [] { return rings("b", {500, 500}, 2); }, false},
      {"two 2,000-rings against a relabelled copy", [] { return rings("a", {2000, 2000}, 3); },
       [] { return rings("b", {2000, 2000}, 4); }, true},
      {"a 4,000-ring against a relabelled copy", [] { return rings("a", {4000}, 5); },
       [] { return rings("b", {4000}, 6); }, true},
      {"a 4,000-ring against two 2,000-rings", [] { return rings("a", {4000}, 7); },
       [] { return rings("b", {2000, 2000}, 8); }, false},
      {"a 4,000-ring against a 3,997-ring and a 3-ring", [] { return rings("a", {4000}, 9); },
       [] { return rings("b", {3997, 3}, 10); }, false},
      {"Paley(101) against a relabelled copy", [] { return undirected("a", 101, paley(101), 11); },
       [] { return undirected("b", 101, paley(101), 12); }, true},
      {"random 3-regular, 500 nodes, relabelled", [] { return undirected("a", 500, cubic(500, 13), 14); },
       [] { return undirected("b", 500, cubic(500, 13), 15); }, true},
      {"random 3-regular, 500 nodes, against another", [] { return undirected("a", 500, cubic(500, 16), 17); },
       [] { return undirected("b", 500, cubic(500, 18), 19); }, false},
      {"T(8) against a relabelled copy", [] { return undirected("a", 28, triangular8(), 20); },
       [] { return undirected("b", 28, triangular8(), 21); }, true},
      {"T(8) against the first Chang graph", [] { return undirected("a", 28, triangular8(), 22); },
       [] { return undirected("b", 28, triangular8(changSwitching(0)), 23); }, false},
      {"T(8) against the second Chang graph", [] { return undirected("a", 28, triangular8(), 24); },
       [] { return undirected("b", 28, triangular8(changSwitching(1)), 25); }, false},
      {"T(8) against the third Chang graph", [] { return undirected("a", 28, triangular8(), 26); },
       [] { return undirected("b", 28, triangular8(changSwitching(2)), 27); }, false},
      {"an RDF list of 5,000 equal items against a relabelled copy", [] { return list("a", 5000, 28); },
       [] { return list("b", 5000, 29); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = c.a();
    auto b = c.b();
    auto bijection = BRVGraphIsomorphism::findBijectionFrom(setOf(a), setOf(b));
    EXPECT_EQ(bijection.has_value(), c.isomorphic);
    if (bijection) expectCarries(*bijection, setOf(a), setOf(b));
    // Runs the pair the other way round and through graphEnumerator, so both directions and both
    // entry points must agree.
    EXPECT_EQ(isomorphic(b, a), c.isomorphic);
  }
}

TEST(BRVGraphIsomorphism, ManyInterchangeableBlankNodes) {
  // Every blank node looks like every other; any bijection will do. Each choice leaves the
  // rest as alike as before, so the search goes as deep as there are blank nodes.
  std::vector<BRVStatementPtr> a, b;
  // Any of the 20000! mappings is valid, so the test checks that the one returned carries a onto
  // b, not which one it is.
  for (int i = 0; i < 20000; ++i) {
    a.push_back(triple(blank("a" + formatInteger(i)), iri("x:type"), iri("x:Thing")));
    b.push_back(triple(blank("b" + formatInteger(i)), iri("x:type"), iri("x:Thing")));
  }
  auto bijection = BRVGraphIsomorphism::findBijectionFrom(setOf(a), setOf(b));
  ASSERT_TRUE(bijection);
  EXPECT_EQ(bijection->size(), 20000u);
  expectCarries(*bijection, setOf(a), setOf(b));
  // Replaces the statement of b19999, so b now has 19,999 blank nodes against 20,000 in a, and
  // b199 carries two types. The number of statements is still the same on both sides.
  b.back() = triple(blank("b199"), iri("x:type"), iri("x:Other"));
  EXPECT_FALSE(isomorphic(a, b));
}

TEST(BRVGraphIsomorphism, PermutationsInLexicographicOrder) {
  std::vector<std::string> seen;
  auto record = [&](std::span<const int32_t> p) {
    std::string text;
    // One digit per index is enough because these runs permute at most three items.
    for (int32_t i : p) text += char('0' + i);
    seen.push_back(text);
    return false;
  };
  BRVGraphIsomorphism::enumeratePermutationsOfIndexesWithCount(3, record);
  EXPECT_EQ(seen, (std::vector<std::string>{"012", "021", "102", "120", "201", "210"}));

  int calls = 0;
  // Returning true on the second call must end the run there, although three items have six
  // permutations.
  BRVGraphIsomorphism::enumeratePermutationsOfIndexesWithCount(3, [&](std::span<const int32_t>) {
    return ++calls == 2;
  });
  EXPECT_EQ(calls, 2);

  seen.clear();
  BRVGraphIsomorphism::enumeratePermutationsOfIndexesWithCount(1, record);
  EXPECT_EQ(seen, (std::vector<std::string>{"0"}));

  seen.clear();
  LogCapture log;
  BRVGraphIsomorphism::enumeratePermutationsOfIndexesWithCount(0, record);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"*** trying to enumerate permutations with zero items"}));
}

TEST(BRVGraphIsomorphism, LongPermutationsNeedNoDeepStack) {
  // One stack frame per position used to overflow the stack at some 40,000 positions.
  const uint64_t n = 300000;
  int calls = 0;
  std::vector<int32_t> third;
  // Lexicographic order changes the tail first, so the third permutation differs from the first
  // only near the end. The last three entries go from n-3, n-2, n-1 to n-3, n-1, n-2 and then to
  // n-2, n-3, n-1, while everything before them stays in place.
  BRVGraphIsomorphism::enumeratePermutationsOfIndexesWithCount(n, [&](std::span<const int32_t> p) {
    if (++calls < 3) return false;
    third.assign(p.begin(), p.end());
    return true;
  });
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(third.size(), n);
  EXPECT_EQ(third[0], 0);
  EXPECT_EQ(third[n - 4], int32_t(n - 4));
  EXPECT_EQ((std::vector<int32_t>(third.end() - 3, third.end())),
            (std::vector<int32_t>{int32_t(n - 2), int32_t(n - 3), int32_t(n - 1)}));

  std::vector<int32_t> buffer(n, 0);
  std::vector<bool> used(n, false);
  // The caller has to fill position 0 and mark its index as used before entering at position 1;
  // without the mark, n - 1 could be placed a second time. The unused indexes then follow in
  // order, so position 1 holds 0 and the last position holds n - 2.
  buffer[0] = int32_t(n - 1);
  used[n - 1] = true;
  std::vector<int32_t> first;
  EXPECT_TRUE(constructPermutation(used, buffer, 1, n - 1, [&](std::span<const int32_t> p) {
    first.assign(p.begin(), p.end());
    return true;
  }));
  ASSERT_EQ(first.size(), n);
  EXPECT_EQ(first[0], int32_t(n - 1));
  EXPECT_EQ(first[1], 0);
  EXPECT_EQ(first[n - 1], int32_t(n - 2));
}

TEST(BRVGraphIsomorphism, ConstructPermutationFromAPartialOne) {
  // Index 1 is taken and position 0 is filled: the rest is completed in order.
  std::vector<int32_t> buffer{1, 0, 0, 0};
  std::vector<std::string> seen;
  // With 1 in front, the tails made of 0, 2 and 3 come in the order 023, 032, 203, 230, 302, 320.
  // The callback stops at the fourth, so 1302 and 1320 are never seen, and the return value
  // reports that it was stopped.
  bool stopped = constructPermutation({false, true, false, false}, buffer, 1, 3,
                                      [&](std::span<const int32_t> p) {
                                        std::string text;
                                        for (int32_t i : p) text += char('0' + i);
                                        seen.push_back(text);
                                        return text == "1230";
                                      });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"1023", "1032", "1203", "1230"}));
  // A position past the buffer is refused rather than written.
  std::vector<int32_t> small{0, 0};
  // This callback would stop with true on its first call, so a false result shows that no
  // permutation was reported.
  EXPECT_FALSE(constructPermutation({}, small, 0, 5, [](std::span<const int32_t>) { return true; }));
}

TEST(BRVGraphIsomorphism, MapObjectReplacesBlankNodesOnly) {
  BRVBijection bijection;
  bijection.insert({blank("a"), blank("x")});
  bijection.insert({blank("g"), blank("h")});

  // The same blank node is both subject and object and must get the same image in both places; the
  // graph name is mapped as well.
  auto q = BRVGraphIsomorphism::mapObject(*quad(blank("a"), iri("x:p"), blank("a"), blank("g")), bijection);
  EXPECT_TRUE(q->isQuad());
  EXPECT_EQ(q->description(), "_:x <x:p> _:x _:h .");
  auto t = BRVGraphIsomorphism::mapObject(*triple(iri("x:s"), iri("x:p"), blank("a")), bijection);
  EXPECT_FALSE(t->isQuad());
  EXPECT_EQ(t->description(), "<x:s> <x:p> _:x .");
  // A blank node without an image stays.
  EXPECT_EQ(BRVGraphIsomorphism::mapObject(*link("z", "a"), bijection)->description(), "_:z <x:p> _:x .");

  // The IRI and the literal contain the text of blank node a, but only the blank node is replaced.
  // The binding names stay too.
  BRVQueryBindings row{{"b", blank("a")}, {"i", iri("x:a")}, {"l", BRVLiteral::initWithValue("a")}};
  auto mapped = BRVGraphIsomorphism::mapObject(row, bijection);
  EXPECT_EQ(mapped.description(), "{b: _:x, i: <x:a>, l: \"a\"}");
}

}  // namespace
