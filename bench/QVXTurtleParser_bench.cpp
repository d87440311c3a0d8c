// Reading Turtle into a counting callback and writing N-Triples.
//
//   QVXTurtleParser_bench --count FILE
//       reads FILE (file mode, as the store loads) and prints the number of triples; a whole
//       process to time side by side with another reader, for example
//       `serdi -i turtle -o ntriples FILE >/dev/null`. The benchmark's Turtle file:
//       `python3 gen_bsbm.py 2930 -o /tmp/bsbm2930.ttl` (about 1,000,000 triples).
//   QVXTurtleParser_bench [benchmark options]
//       in process: reading the file named by QVX_TURTLE_BENCH_FILE (default
//       /tmp/bsbm2930.ttl; skipped when missing), and writing 1,000,000 generated triples as
//       N-Triples into a buffer and to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Brevane/BRVBlank.h"
#include "Brevane/BRVLiteral.h"
#include "Platform/Numbers.h"
#include "Quarvex/RDFParsers/QVXTurtleParser.h"
#include "Quarvex/Serializers/QVXNTriplesSerializer.h"

namespace {

// The number of triples in the file, or -1 with the error on standard error.
int64_t countTriples(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    std::perror(path);
    return -1;
  }
  QVXTurtleParser parser(QVXSPARQLLexer(fd), BRVIRI::initWithValue("http://example.org/"));
  int64_t count = 0;
  Error error;
  bool ok = parser.enumerateTriplesWithBlock([&](const BRVTriplePtr&) { ++count; }, &error);
  close(fd);
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", path, error.description().c_str());
    return -1;
  }
  return count;
}

std::string benchFile() {
  const char* path = std::getenv("QVX_TURTLE_BENCH_FILE");
  return path && *path ? path : "/tmp/bsbm2930.ttl";
}

void BM_ReadTurtleFile(benchmark::State& state) {
  std::string path = benchFile();
  if (access(path.c_str(), R_OK) != 0) {
    state.SkipWithError(("no file " + path + " (python3 gen_bsbm.py 2930 -o " + path + ")").c_str());
    return;
  }
  int64_t triples = 0;
  for (auto _ : state) {
    triples = countTriples(path.c_str());
    if (triples < 0) {
      state.SkipWithError("the file does not parse");
      return;
    }
  }
  state.counters["triples"] = double(triples);
  state.SetItemsProcessed(int64_t(state.iterations()) * triples);
}
BENCHMARK(BM_ReadTurtleFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// A million triples of the shapes data holds: IRIs, blank nodes, plain, tagged and typed
// literals, a few characters outside ASCII.
const std::vector<BRVTriplePtr>& generatedTriples() {
  static const std::vector<BRVTriplePtr> triples = [] {
    std::vector<BRVTriplePtr> out;
    out.reserve(1000000);
    std::vector<BRVTermPtr> predicates;
    for (int i = 0; i < 20; ++i)
      predicates.push_back(BRVIRI::initWithValue("http://example.org/vocabulary/p" + formatInteger(i)));
    for (int64_t i = 0; out.size() < 1000000; ++i) {
      BRVTermPtr subject = BRVIRI::initWithValue("http://example.org/items/" + formatInteger(i));
      BRVTermPtr objects[] = {
          BRVIRI::initWithValue("http://example.org/items/" + formatInteger(i + 1)),
          BRVBlank::initWithValue("b" + formatInteger(i)),
          BRVLiteral::initWithValue("Item number " + formatInteger(i)),
          BRVLiteral::initWithValueLanguage("caf\xC3\xA9 \"" + formatInteger(i) + "\"", "fr"),
          BRVLiteral::initWithValueDatatype(formatInteger(i % 1000), xsd::integer),
          BRVLiteral::initWithValueDatatype("2024-01-02", xsd::date),
          BRVLiteral::initWithValue("two\nlines and a tab\t" + formatInteger(i)),
          BRVLiteral::initWithValueDatatype(formatInteger(i % 97) + ".5", xsd::decimal),
          BRVIRI::initWithValue("http://example.org/pages/" + formatInteger(i) + "/index.html"),
          BRVLiteral::initWithValue("A longer description of item " + formatInteger(i) +
                                    " that takes a few more bytes than the others"),
      };
      for (size_t k = 0; k < std::size(objects) && out.size() < 1000000; ++k)
        out.push_back(BRVTriple::initWithSubject(subject, predicates[k], objects[k]));
    }
    return out;
  }();
  return triples;
}

void BM_WriteNTriplesToBuffer(benchmark::State& state) {
  const auto& triples = generatedTriples();
  QVXNTriplesSerializer writer;
  writer.setEscapeUnicode(state.range(0) != 0);
  size_t bytes = 0;
  for (auto _ : state) {
    ArrayEnumerator<BRVTriplePtr> input(triples);
    std::string data = writer.dataFromTriples(input);
    bytes = data.size();
    benchmark::DoNotOptimize(data);
  }
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(triples.size()));
}
BENCHMARK(BM_WriteNTriplesToBuffer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteNTriplesToHandle(benchmark::State& state) {
  const auto& triples = generatedTriples();
  int fd = open("/dev/null", O_WRONLY);
  QVXNTriplesSerializer writer;
  for (auto _ : state) {
    ArrayEnumerator<BRVTriplePtr> input(triples);
    if (!writer.serializeTriples(input, fd)) state.SkipWithError("write failed");
  }
  close(fd);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(triples.size()));
}
BENCHMARK(BM_WriteNTriplesToHandle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
    int64_t count = countTriples(argv[2]);
    if (count < 0) return 1;
    std::printf("%s\n", formatInteger(count).c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
