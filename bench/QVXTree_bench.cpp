/*
 * Times five operations on algebra trees: equality, lookup in a set, replacing a variable,
 * collecting in-scope variables and describing the tree. Each benchmark builds its trees before
 * its loop, so construction stays out of the measured time. Where a size argument is given, it is
 * the number of triple patterns, 10 or 1000, which shows how the cost grows with the tree.
 */
#include <benchmark/benchmark.h>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVTriple.h"
#include "Brevane/BRVVariable.h"
#include "Platform/Numbers.h"
#include "Quarvex/Trees/QVXTree.h"

namespace {

// A group of `count` triple patterns joined left-deep, as a basic graph pattern plans.
QVXTreePtr joinChain(size_t count) {
  // Pattern i ends in the variable that pattern i + 1 starts with, so neighbours in the chain join
  // on one variable.
  auto triple = [](size_t i) {
    return QVXTree::initWithTypeValue(
        kTreeTriple,
        BRVTriple::initWithSubject(BRVVariable::initWithValue("v" + formatUnsigned(i)),
                                   BRVIRI::initWithValue("http://example.org/p" + formatUnsigned(i % 7)),
                                   BRVVariable::initWithValue("v" + formatUnsigned(i + 1))),
        {});
  };
  QVXTreePtr chain = triple(0);
  // A count of 3 gives Join(Join(t0, t1), t2); a count of 0 still yields the single pattern t0.
  for (size_t i = 1; i < count; ++i) chain = QVXTree::initWithType(kAlgebraJoin, {chain, triple(i)});
  return chain;
}

void BM_EqualityOfSeparatelyBuiltTrees(benchmark::State& state) {
  auto a = joinChain(size_t(state.range(0)));
  auto b = joinChain(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(a->isEqual(*b));
}
BENCHMARK(BM_EqualityOfSeparatelyBuiltTrees)->Arg(10)->Arg(1000);

void BM_SetLookupOfUnequalTrees(benchmark::State& state) {
  QVXTreeSet set;
  for (size_t i = 1; i <= 100; ++i) set.insert(joinChain(i));
  // The set holds chains of 1 to 100 patterns, so this one of 101 is absent.
  auto probe = joinChain(101);
  for (auto _ : state) benchmark::DoNotOptimize(set.count(probe));
}
BENCHMARK(BM_SetLookupOfUnequalTrees);

void BM_CopyReplacingOneVariable(benchmark::State& state) {
  auto tree = joinChain(size_t(state.range(0)));
  BRVReplacementMap map;
  // v0 occurs only in the first pattern, the deepest leaf: with 1000 patterns it lies below 999
  // joins.
  map.set(BRVVariable::initWithValue("v0"), BRVVariable::initWithValue("w"));
  for (auto _ : state) benchmark::DoNotOptimize(tree->copyTreeReplacingValues(map));
}
BENCHMARK(BM_CopyReplacingOneVariable)->Arg(10)->Arg(1000);

void BM_InScopeVariables(benchmark::State& state) {
  auto tree = joinChain(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tree->inScopeVariables());
}
BENCHMARK(BM_InScopeVariables)->Arg(10)->Arg(1000);

void BM_ConciseDescription(benchmark::State& state) {
  auto tree = joinChain(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tree->conciseDescription());
}
BENCHMARK(BM_ConciseDescription)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
