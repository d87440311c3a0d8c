#pragma once

// Graphs in which only structure tells blank nodes apart, for the isomorphism tests and
// benchmark.

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Numbers.h"

namespace hardgraphs {

inline BRVTermPtr blank(const std::string& label) { return BRVBlank::initWithValue(label); }
inline BRVTermPtr iri(const std::string& value) { return BRVIRI::initWithValue(value); }

// _:s <x:p> _:o
inline BRVStatementPtr link(const std::string& s, const std::string& o) {
  return BRVTriple::initWithSubject(blank(s), iri("x:p"), blank(o));
}

// A chain _:0 -> _:1 -> ... of `n` blank nodes, closed into a ring when asked, with its
// statements listed in a shuffled order.
inline std::vector<BRVStatementPtr> chain(const std::string& prefix, int n, bool ring, unsigned seed) {
  std::vector<BRVStatementPtr> statements;
  for (int i = 0; i + 1 < n; ++i)
    statements.push_back(link(prefix + formatInteger(i), prefix + formatInteger(i + 1)));
  if (ring) statements.push_back(link(prefix + formatInteger(n - 1), prefix + "0"));
  std::mt19937 random(seed);
  std::shuffle(statements.begin(), statements.end(), random);
  return statements;
}

// An undirected edge is a link each way; nodes are blank nodes named with `prefix`, listed in a shuffled order under a random
// relabelling, so that no order or label gives anything away.
using Edges = std::vector<std::pair<int, int>>;

inline std::vector<BRVStatementPtr> undirected(const std::string& prefix, int n, const Edges& edges,
                                        unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> label(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) label[size_t(i)] = i;
  std::shuffle(label.begin(), label.end(), random);
  auto name = [&](int node) { return prefix + formatInteger(label[size_t(node)]); };
  std::vector<BRVStatementPtr> statements;
  for (auto [u, v] : edges) {
    statements.push_back(link(name(u), name(v)));
    statements.push_back(link(name(v), name(u)));
  }
  std::shuffle(statements.begin(), statements.end(), random);
  return statements;
}

// Directed rings of the given lengths.
inline std::vector<BRVStatementPtr> rings(const std::string& prefix, const std::vector<int>& lengths,
                                   unsigned seed) {
  std::vector<BRVStatementPtr> statements;
  int ring = 0;
  for (int n : lengths) {
    ++ring;
    auto one = chain(prefix + formatInteger(ring) + "_", n, true, seed + unsigned(ring));
    statements.insert(statements.end(), one.begin(), one.end());
  }
  std::mt19937 random(seed);
  std::shuffle(statements.begin(), statements.end(), random);
  return statements;
}

// Paley graph of a prime p = 1 mod 4: x ~ y when x - y is a non-zero square mod p.
inline Edges paley(int p) {
  std::vector<bool> square(size_t(p), false);
  for (int x = 1; x < p; ++x) square[size_t(x * x % p)] = true;
  Edges edges;
  for (int x = 0; x < p; ++x)
    for (int y = x + 1; y < p; ++y)
      if (square[size_t((y - x) % p)]) edges.emplace_back(x, y);
  return edges;
}

// A random 3-regular graph (pairing model, drawn again until simple).
inline Edges cubic(int n, unsigned seed) {
  std::mt19937 random(seed);
  for (;;) {
    std::vector<int> points;
    for (int v = 0; v < n; ++v) points.insert(points.end(), {v, v, v});
    std::shuffle(points.begin(), points.end(), random);
    Edges edges;
    std::set<std::pair<int, int>> seen;
    bool simple = true;
    for (size_t i = 0; i < points.size() && simple; i += 2) {
      auto edge = std::minmax(points[i], points[i + 1]);
      simple = edge.first != edge.second && seen.insert(edge).second;
      edges.push_back(edge);
    }
    if (simple) return edges;
  }
}

// The triangular graph T(8): the 28 pairs from 8 points, adjacent when they share a point.
// With `switching`, Seidel switching with respect to a set of pairs: adjacency between the
// set and the rest is complemented. Switching with respect to four disjoint pairs, to a
// 3-cycle with a 5-cycle, and to an 8-cycle gives the three Chang graphs: strongly regular
// with the same parameters as T(8), but not isomorphic to it.
inline Edges triangular8(const Edges& switching = {}) {
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) pairs.emplace_back(i, j);
  auto inSet = [&](size_t k) {
    return std::find(switching.begin(), switching.end(), pairs[k]) != switching.end();
  };
  Edges edges;
  for (size_t x = 0; x < pairs.size(); ++x)
    for (size_t y = x + 1; y < pairs.size(); ++y) {
      auto [a, b] = pairs[x];
      auto [c, d] = pairs[y];
      bool adjacent = a == c || a == d || b == c || b == d;
      if (inSet(x) != inSet(y)) adjacent = !adjacent;
      if (adjacent) edges.emplace_back(int(x), int(y));
    }
  return edges;
}

// An RDF list of n equal items, in a shuffled order.
inline std::vector<BRVStatementPtr> list(const std::string& prefix, int n, unsigned seed) {
  std::vector<BRVStatementPtr> statements;
  const auto first = iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#first");
  const auto rest = iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#rest");
  const auto item = BRVLiteral::initWithValue("item");
  for (int i = 0; i < n; ++i) {
    auto node = blank(prefix + formatInteger(i));
    statements.push_back(BRVTriple::initWithSubject(node, first, item));
    statements.push_back(BRVTriple::initWithSubject(node, rest, i + 1 < n ? blank(prefix + formatInteger(i + 1))
                                                      : iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#nil")));
  }
  std::mt19937 random(seed);
  std::shuffle(statements.begin(), statements.end(), random);
  return statements;
}

// The edges switched in T(8) for each of the three Chang graphs.
inline const Edges& changSwitching(int which) {
  static const Edges sets[] = {
      {{0, 1}, {2, 3}, {4, 5}, {6, 7}},
      {{0, 1}, {1, 2}, {0, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {3, 7}},
      {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {0, 7}},
  };
  return sets[which];
}

}  // namespace hardgraphs
