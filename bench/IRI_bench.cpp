// Parsing and resolving IRI references against one base: every IRI of
// every data file and query goes through class IRI. Goal: at least one million resolutions
// per second on one core for a mixed set of relative references.
//
//   build/default/bin/IRI_bench
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Brevane/BRVIRI.h"
#include "Brevane/IRI.h"

namespace {

constexpr size_t kReferences = 1000000;
constexpr const char* kBase = "http://example.org/data/2024/graph/index.ttl?version=3";

// One million references in the shapes that data files and queries use: names, fragments,
// paths up and down, queries, network-path and absolute-path references, dot segments, the
// empty reference and a share of absolute IRIs. With `nonAscii`, one in a hundred also holds
// non-ASCII characters (those take the pattern path).
std::vector<std::string> references(bool nonAscii) {
  std::mt19937 random(20240601);
  std::vector<std::string> out;
  out.reserve(kReferences);
  for (size_t i = 0; i < kReferences; ++i) {
    std::string n = std::to_string(random() % 100000);
    std::string r;
    switch (random() % 12) {
      case 0: r = "item" + n; break;
      case 1: r = "#term" + n; break;
      case 2: r = "../vocab/terms-" + n + "#prop"; break;
      case 3: r = "./data/part-" + n + ".ttl"; break;
      case 4: r = "/root/path/" + n + "/index.html"; break;
      case 5: r = "?page=" + n + "&size=20"; break;
      case 6: r = "//other.example.org:8080/x/" + n; break;
      case 7: r = "a/b/../c/./d" + n; break;
      case 8: r = "people/" + n + "/friends?sort=asc#top"; break;
      case 9: r = ""; break;
      case 10: r = "g;x=1/../y%20" + n; break;
      default: r = "http://example.com/absolute/" + n + "#it"; break;
    }
    if (nonAscii && i % 100 == 0) r = "caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC/" + r;
    out.push_back(std::move(r));
  }
  return out;
}

const std::vector<std::string>& asciiReferences() {
  static const std::vector<std::string> refs = references(false);
  return refs;
}

const std::vector<std::string>& mixedReferences() {
  static const std::vector<std::string> refs = references(true);
  return refs;
}

void resolveAll(benchmark::State& state, const std::vector<std::string>& refs, size_t count,
                IRI::Parsing parsing) {
  IRIPtr base = IRI::initWithValue(kBase, nullptr);
  for (auto _ : state) {
    size_t length = 0;
    for (size_t i = 0; i < count; ++i) {
      IRIPtr iri = IRI::initWithValue(refs[i], base, nullptr, parsing);
      length += iri->absoluteString().size();
    }
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// The figure: one million ASCII references, parsed and resolved.
void BM_IRIResolveMillion(benchmark::State& state) {
  resolveAll(state, asciiReferences(), kReferences, IRI::Parsing::Automatic);
}
BENCHMARK(BM_IRIResolveMillion)->Unit(benchmark::kMillisecond);

// The same with one reference in a hundred holding non-ASCII characters.
void BM_IRIResolveMillionWithNonASCII(benchmark::State& state) {
  resolveAll(state, mixedReferences(), kReferences, IRI::Parsing::Automatic);
}
BENCHMARK(BM_IRIResolveMillionWithNonASCII)->Unit(benchmark::kMillisecond);

// The ICU patterns alone, on the first 20000 references, for comparison.
void BM_IRIResolvePatternsOnly(benchmark::State& state) {
  resolveAll(state, asciiReferences(), 20000, IRI::Parsing::Patterns);
}
BENCHMARK(BM_IRIResolvePatternsOnly)->Unit(benchmark::kMillisecond);

// Parsing without resolution (the hand-written path with its fallback).
void BM_IRIParseMillion(benchmark::State& state) {
  const auto& refs = asciiReferences();
  for (auto _ : state) {
    size_t paths = 0;
    for (const std::string& r : refs) paths += IRI::parse(r, nullptr)->path->size();
    benchmark::DoNotOptimize(paths);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(refs.size()));
}
BENCHMARK(BM_IRIParseMillion)->Unit(benchmark::kMillisecond);

// Through the IRI term, as the Turtle reader and the SPARQL parser will call it.
void BM_BRVIRIResolveMillion(benchmark::State& state) {
  const auto& refs = asciiReferences();
  auto base = BRVIRI::initWithValue(kBase);
  for (auto _ : state) {
    size_t length = 0;
    for (const std::string& r : refs) length += BRVIRI::initWithValue(r, base)->value().size();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(refs.size()));
}
BENCHMARK(BM_BRVIRIResolveMillion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
