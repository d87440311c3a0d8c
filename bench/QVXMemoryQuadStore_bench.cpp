/*
 * Times bulk insertion into the memory store and lookups by predicate, once through quad callbacks
 * and once through ids. The lookups share one store that is built on first use, outside their
 * timed loops. Their benchmark argument both selects the predicate and states how many matches it
 * must have, so a wrong count turns into a reported error instead of a misleading time.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Platform/Numbers.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "StoreBenchSupport.h"

namespace {

// Adding a million distinct quads; the quads are made in batches outside the timing.
void AddDistinctQuads(benchmark::State& state) {
  const int64_t total = state.range(0);
  const int64_t batch = 10000;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<QVXMemoryQuadStore>();
    std::vector<BRVQuadPtr> quads;
    state.ResumeTiming();
    for (int64_t start = 0; start < total; start += batch) {
      state.PauseTiming();
      quads.clear();
      // The second condition cuts the last batch short when total is not a multiple of 10,000.
      // Only one batch of source quads is held in the vector at a time.
      for (int64_t i = start; i < start + batch && i < total; ++i) quads.push_back(sampleQuad(i));
      state.ResumeTiming();
      for (const BRVQuadPtr& quad : quads) store->addQuad(quad, nullptr);
    }
    state.PauseTiming();
    // The store is destroyed while the clock is stopped, so that tearing it down does not count as
    // insertion time.
    store.reset();
    quads.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(AddDistinctQuads)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A store of a million quads where the predicate x:rare has 10 quads and x:common 100,000.
QVXMemoryQuadStore& patternStore() {
  // The static local runs the builder once, and later callers get the same store. It is held by a
  // plain pointer and not deleted, so no destructor runs for it at exit.
  static QVXMemoryQuadStore* store = [] {
    auto* made = new QVXMemoryQuadStore();
    for (int64_t i = 0; i < 1000000; ++i) {
      // Indexes 0 to 9 are rare and 10 to 100,009 are common, which makes exactly 100,000. The
      // other 899,990 spread over x:p0 to x:p49; index 100,010, for example, gets x:p10. Changing
      // these bounds breaks the match checks in the lookups below.
      std::string p = i < 10 ? "x:rare" : i < 100010 ? "x:common" : "x:p" + formatInteger(i % 50);
      made->addQuad(BRVQuad::initWithSubject(BRVIRI::initWithValue("x:s" + formatInteger(i)),
                                             BRVIRI::initWithValue(p),
                                             BRVLiteral::initWithValue(formatInteger(i % 1000)),
                                             BRVIRI::initWithValue("x:g")),
                    nullptr);
    }
    made->waitForIndexes();
    return made;
  }();
  return *store;
}

// One bound term: the cost follows the matches, with quads built for the callback.
void OneBoundTermPattern(benchmark::State& state) {
  QVXMemoryQuadStore& store = patternStore();
  // Any argument other than 10 selects x:common, so only 10 and 100000 can pass the count check
  // after the loop.
  auto predicate = BRVIRI::initWithValue(state.range(0) == 10 ? "x:rare" : "x:common");
  size_t seen = 0;
  for (auto _ : state) {
    // Resetting here makes the final check see the matches of the last pass alone, not a sum over
    // all passes.
    seen = 0;
    store.enumerateQuadsMatchingSubject(nullptr, predicate, nullptr, nullptr,
                                        [&](const BRVQuadPtr&) { ++seen; }, nullptr);
  }
  if (seen != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong number of matches");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OneBoundTermPattern)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same at the id level, where no quad objects are built.
void OneBoundTermPatternIDs(benchmark::State& state) {
  QVXMemoryQuadStore& store = patternStore();
  auto predicate = BRVIRI::initWithValue(state.range(0) == 10 ? "x:rare" : "x:common");
  size_t seen = 0;
  for (auto _ : state) {
    seen = 0;
    // Zero leaves a position unbound, as nullptr does in the quad version. The term's id is looked
    // up inside the loop, so that step is part of the measured time.
    store.enumerateQuadIDsMatching({0, store.termIDForTerm(*predicate), 0, 0},
                                   [&](const QVXQuadIDs&) { ++seen; });
  }
  if (seen != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong number of matches");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OneBoundTermPatternIDs)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
