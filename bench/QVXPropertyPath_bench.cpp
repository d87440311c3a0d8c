// Repeated property paths over a ladder of diamonds: each diamond doubles the walks between
// its ends, so a search that walked every path would grow as 2^diamonds, while reachability
// grows with the number of connections.
#include <benchmark/benchmark.h>

#include <string>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVQuad.h"
#include "Platform/Format.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "Quarvex/Models/QVXQuadModel.h"
#include "Quarvex/QVXOperation.h"

namespace {

const char* const kBase = "http://example.org/";

// Diamond i links t(i) to l(i) and r(i), and both of those to t(i+1), which is also the top of the
// next diamond. With 20 diamonds that makes 61 nodes and 80 quads, yet 2^20 walks from t0 to t20.
std::shared_ptr<QVXQuadModel> ladder(int64_t diamonds) {
  auto store = QVXMemoryQuadStore::init();
  auto node = [](const char* kind, int64_t i) { return BRVIRI::initWithValue(stringWithFormat("%@%@%ld", kBase, kind, i)); };
  auto p = BRVIRI::initWithValue(std::string(kBase) + "p");
  auto graph = BRVIRI::initWithValue(kBase);
  auto add = [&](BRVTermPtr s, BRVTermPtr o) { store->addQuad(BRVQuad::initWithSubject(s, p, o, graph), nullptr); };
  for (int64_t i = 0; i < diamonds; ++i) {
    add(node("t", i), node("l", i));
    add(node("t", i), node("r", i));
    add(node("l", i), node("t", i + 1));
    add(node("r", i), node("t", i + 1));
  }
  return QVXQuadModel::initWithQuadStore(store);
}

// The model is built once, untimed; parsing, execution and collecting the results are timed. A
// query that yields no enumerator shows up as a rows counter of 0.
void runQuery(benchmark::State& state, const std::string& pattern) {
  auto model = ladder(state.range(0));
  const std::string text = stringWithFormat("PREFIX : <%@>\nSELECT * WHERE { %@ }", kBase, pattern);
  size_t rows = 0;
  for (auto _ : state) {
    QVXQuery query(text, kBase);
    auto results = query.executeWithModel(*model, nullptr);
    rows = results ? results->allObjects().size() : 0;
  }
  state.counters["rows"] = double(rows);
}

void BM_LadderFromBoundStart(benchmark::State& state) { runQuery(state, ":t0 :p+ ?y"); }
// The argument names the last node: 20 diamonds end at t20. Unlike :p+, :p* also matches the
// zero-length path, so the end node reaches itself.
void BM_LadderToBoundEnd(benchmark::State& state) {
  runQuery(state, stringWithFormat("?x :p* :t%ld", state.range(0)));
}
// With both ends open the reachable pairs grow quadratically: 1,810 for 20 diamonds and 180,100
// for 200.
void BM_LadderAllPairs(benchmark::State& state) { runQuery(state, "?x :p+ ?y"); }

BENCHMARK(BM_LadderFromBoundStart)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LadderToBoundEnd)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LadderAllPairs)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
