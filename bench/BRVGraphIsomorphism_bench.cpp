// The isomorphism search on pairs in which only structure tells blank nodes apart, at the
// sizes that once took minutes or more.
#include <benchmark/benchmark.h>

#include <functional>

#include "../tests/Brevane/support/HardGraphs.h"
#include "Brevane/BRVGraphIsomorphism.h"

namespace {

using namespace hardgraphs;
using Statements = std::vector<BRVStatementPtr>;

// Builds both graphs once, ahead of the timed loop, so that the figures cover the search alone.
void run(benchmark::State& state, const std::function<Statements()>& first,
         const std::function<Statements()>& second, bool expected) {
  const Statements a = first();
  const Statements b = second();
  for (auto _ : state) {
    bool answer = BRVGraphIsomorphism::graphEnumerator(a, b, false, nullptr);
    // A wrong answer is reported as an error, so a search that is fast but mistaken does not show
    // up as a gain.
    if (answer != expected) state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(answer);
  }
}

// The graph expressions are wrapped in lambdas so that they are evaluated when the benchmark runs,
// not when it is registered. Commas inside them are shielded by the parentheses of the calls.
#define PAIR(name, first, second, expected)                                      \
  void name(benchmark::State& state) { run(state, [] { return first; }, [] { return second; }, expected); } \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)

// Both sides have 1000 nodes in total, so size alone cannot settle the answer.
PAIR(Ring1000AgainstTwo500, rings("a", {1000}, 1), rings("b", {500, 500}, 2), false);
PAIR(TwoRings5000AgainstRelabelled, rings("a", {5000, 5000}, 3), rings("b", {5000, 5000}, 4), true);
PAIR(Ring10000AgainstRelabelled, rings("a", {10000}, 5), rings("b", {10000}, 6), true);
PAIR(Ring10000AgainstTwo5000, rings("a", {10000}, 7), rings("b", {5000, 5000}, 8), false);
PAIR(Ring10000AgainstRings9997And3, rings("a", {10000}, 9), rings("b", {9997, 3}, 10), false);
PAIR(Paley101AgainstRelabelled, undirected("a", 101, paley(101), 11), undirected("b", 101, paley(101), 12), true);
PAIR(Cubic200Relabelled, undirected("a", 200, cubic(200, 13), 14), undirected("b", 200, cubic(200, 13), 15), true);
PAIR(Cubic2000Relabelled, undirected("a", 2000, cubic(2000, 13), 14), undirected("b", 2000, cubic(2000, 13), 15), true);
// Unlike the relabelled pairs, which pass equal arguments to cubic, this one passes 16 and 18,
// hence the expected false.
PAIR(Cubic2000AgainstAnother, undirected("a", 2000, cubic(2000, 16), 17), undirected("b", 2000, cubic(2000, 18), 19), false);
PAIR(T8AgainstRelabelled, undirected("a", 28, triangular8(), 20), undirected("b", 28, triangular8(), 21), true);
// T(8) and the Chang graphs are strongly regular with the same parameters, so counts of neighbours
// and common neighbours do not separate them.
PAIR(T8AgainstChang1, undirected("a", 28, triangular8(), 22), undirected("b", 28, triangular8(changSwitching(0)), 23), false);
PAIR(T8AgainstChang2, undirected("a", 28, triangular8(), 24), undirected("b", 28, triangular8(changSwitching(1)), 25), false);
PAIR(T8AgainstChang3, undirected("a", 28, triangular8(), 26), undirected("b", 28, triangular8(changSwitching(2)), 27), false);
PAIR(List20000Relabelled, list("a", 20000, 28), list("b", 20000, 29), true);

}  // namespace

BENCHMARK_MAIN();
