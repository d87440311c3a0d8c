// Parsing SPARQL text: every W3C SPARQL 1.1 query and update file of the test data, and a
// generated INSERT DATA of 100,000 statements.
//
//   QVXSPARQLParser_bench                       Google Benchmark over both inputs
//   QVXSPARQLParser_bench --files [--repeat N] FILE...
//                                               parses each file N times (100 by default),
//                                               as a query (.rq) or an update (.ru), for
//                                               whole-process comparisons with another parser
//   QVXSPARQLParser_bench --insert-data N      parses one generated INSERT DATA of N
//                                               statements once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/FileHandle.h"
#include "Platform/Numbers.h"
#include "Quarvex/SPARQLParser/QVXSPARQLParser.h"

namespace {

// One input held in memory. The path also becomes part of the base IRI, and the flag picks the
// grammar to parse with.
struct Text {
  std::string path;
  std::string body;
  bool update;
};

// The length test keeps size() - 3 from wrapping below zero on short paths. Any name without the
// .ru ending is treated as a query.
Text readText(const std::string& path) {
  Text text{path, {}, path.size() > 3 && path.compare(path.size() - 3, 3, ".ru") == 0};
  readFileContents(path, text.body);
  return text;
}

// Each call uses a new parser, so no parser object is shared between texts. Only success or
// failure is returned; the error details are dropped.
bool parse(const Text& text) {
  QVXSPARQLParser parser;
  Error error;
  std::string base = "http://example.org/suite/" + text.path;
  QVXTreePtr tree = text.update ? parser.parseSPARQLUpdate(text.body, base, nullptr, &error)
                                : parser.parseSPARQLQuery(text.body, base, nullptr, &error);
  return tree != nullptr;
}

std::vector<Text> suiteTexts() {
  std::vector<Text> texts;
  std::filesystem::path root = std::filesystem::path(QVX_SOURCE_DIR) / "tests/data/rdf-tests/sparql/sparql11";
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".rq" || ext == ".ru")) paths.push_back(entry.path().string());
  }
  // Directory iteration order is unspecified, so sorting gives each run the same parsing order.
  std::stable_sort(paths.begin(), paths.end());
  for (const std::string& path : paths) texts.push_back(readText(path));
  return texts;
}

std::string insertData(int64_t statements) {
  std::string text = "PREFIX ex: <http://example.org/>\nINSERT DATA {\n";
  // A statement below index 100,000 takes at most 31 bytes, so 40 for each avoids regrowing the
  // string while it is filled.
  text.reserve(size_t(statements) * 40);
  for (int64_t i = 0; i < statements; ++i) {
    std::string n = formatInteger(i);
    text += "ex:s" + n + " ex:p \"value " + n + "\" .\n";
  }
  return text + "}\n";
}

void BM_SuiteFiles(benchmark::State& state) {
  // Google Benchmark may call this function several times while it settles the iteration count.
  // The static list is read from disk once, before the timed loop.
  static const std::vector<Text> texts = suiteTexts();
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const Text& text : texts) {
      // Texts that fail to parse are timed and counted in the bytes like the others.
      benchmark::DoNotOptimize(parse(text));
      bytes += int64_t(text.body.size());
    }
  }
  // The sum already covers all iterations, so it is not multiplied by their number as in
  // BM_InsertData100k.
  state.SetBytesProcessed(bytes);
  state.counters["files"] = double(texts.size());
}
BENCHMARK(BM_SuiteFiles)->Unit(benchmark::kMillisecond);

void BM_InsertData100k(benchmark::State& state) {
  static const Text text{"insert.ru", insertData(100000), true};
  for (auto _ : state) benchmark::DoNotOptimize(parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.body.size()));
}
BENCHMARK(BM_InsertData100k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The two command-line modes return before Google Benchmark is initialised, so it does not see
  // their arguments.
  if (argc > 1 && std::strcmp(argv[1], "--files") == 0) {
    int first = 2;
    int64_t repeat = 100;
    // The repeat option is recognised only directly after --files and with a value following it.
    // File names then start at index 4 instead of 2.
    if (argc > 3 && std::strcmp(argv[2], "--repeat") == 0) {
      // If the number cannot be read, whatever is in repeat is replaced by the default.
      if (!parseInteger(argv[3], repeat)) repeat = 100;
      first = 4;
    }
    std::vector<Text> texts;
    // All files are loaded before the first round, so repeated rounds measure parsing without
    // further file reading.
    for (int i = first; i < argc; ++i) texts.push_back(readText(argv[i]));
    int64_t parsed = 0;
    int64_t failed = 0;
    for (int64_t round = 0; round < repeat; ++round) {
      // The conditional selects one of the two counters, and the increment applies to that one.
      // Three files over 100 rounds add up to 300 between them.
      for (const Text& text : texts) (parse(text) ? parsed : failed)++;
    }
    std::printf("parsed %s, failed %s\n", formatInteger(parsed).c_str(), formatInteger(failed).c_str());
    // Failed parses are reported only in the printed counts, while --insert-data also returns 1 on
    // failure.
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[1], "--insert-data") == 0) {
    int64_t statements = 100000;
    if (!parseInteger(argv[2], statements)) statements = 100000;
    Text text{"insert.ru", insertData(statements), true};
    bool ok = parse(text);
    std::printf("%s\n", ok ? "parsed" : "failed");
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
