/*
 * Times the building of quads, their use in a hash set, and the isomorphism search on two families
 * of blank-node graphs. Each benchmark prepares its terms or statements before the timed loop, so
 * only the operation under study is measured. The two graph families are opposites: in a ring the
 * links restrict which nodes can correspond, while in the other each node can stand for any other.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <unordered_set>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVGraphIsomorphism.h"
#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Brevane/BRVTriple.h"
#include "Platform/Numbers.h"

namespace {

void QuadConstruction(benchmark::State& state) {
  auto s = BRVIRI::initWithValue("http://example.org/subject");
  auto p = BRVIRI::initWithValue("http://example.org/predicate");
  auto o = BRVLiteral::initWithValueDatatype("42", xsd::integer);
  auto g = BRVIRI::initWithValue("http://example.org/graph");
  for (auto _ : state) benchmark::DoNotOptimize(BRVQuad::initWithSubject(s, p, o, g));
}
BENCHMARK(QuadConstruction);

void QuadSetInsertAndProbe(benchmark::State& state) {
  std::vector<BRVStatementPtr> quads;
  auto p = BRVIRI::initWithValue("http://example.org/predicate");
  auto g = BRVIRI::initWithValue("http://example.org/graph");
  for (int64_t i = 0; i < state.range(0); ++i)
    quads.push_back(BRVQuad::initWithSubject(BRVIRI::initWithValue("x:s" + formatInteger(i)), p,
                                             BRVLiteral::integerLiteralWithValue(i), g));
  // The set is built afresh in each round, so the time includes filling and destroying it as well
  // as the lookups.
  for (auto _ : state) {
    std::unordered_set<BRVStatementPtr, BRVStatementHash, BRVStatementEqual> set(quads.begin(),
                                                                                 quads.end());
    size_t found = 0;
    for (const auto& quad : quads) found += set.count(quad);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(QuadSetInsertAndProbe)->Arg(10000);

std::vector<BRVStatementPtr> ring(const std::string& prefix, int64_t n, unsigned seed) {
  auto p = BRVIRI::initWithValue("x:next");
  std::vector<BRVStatementPtr> statements;
  // The remainder closes the ring: with n = 12, node 11 points back to node 0.
  for (int64_t i = 0; i < n; ++i)
    statements.push_back(BRVTriple::initWithSubject(
        BRVBlank::initWithValue(prefix + formatInteger(i)), p,
        BRVBlank::initWithValue(prefix + formatInteger((i + 1) % n))));
  std::mt19937 random(seed);
  // Fixed seeds make runs repeatable, and the callers pass different ones so that the order of
  // statements does not give the matching away.
  std::shuffle(statements.begin(), statements.end(), random);
  return statements;
}

void IsomorphicRings(benchmark::State& state) {
  auto a = ring("a", state.range(0), 1);
  auto b = ring("b", state.range(0), 2);
  for (auto _ : state)
    benchmark::DoNotOptimize(BRVGraphIsomorphism::graphEnumerator(a, b, false, nullptr));
}
BENCHMARK(IsomorphicRings)->Arg(12)->Arg(100)->Arg(1000);

void InterchangeableBlankNodes(benchmark::State& state) {
  auto type = BRVIRI::initWithValue("x:type");
  auto thing = BRVIRI::initWithValue("x:Thing");
  std::vector<BRVStatementPtr> a, b;
  // Each blank node occurs in one statement of the same form, so any pairing of the two sides is a
  // valid mapping. This shows what the search spends on choices that make no difference.
  for (int64_t i = 0; i < state.range(0); ++i) {
    a.push_back(BRVTriple::initWithSubject(BRVBlank::initWithValue("a" + formatInteger(i)), type, thing));
    b.push_back(BRVTriple::initWithSubject(BRVBlank::initWithValue("b" + formatInteger(i)), type, thing));
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(BRVGraphIsomorphism::graphEnumerator(a, b, false, nullptr));
}
BENCHMARK(InterchangeableBlankNodes)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
