// Lexing a generated Turtle file of about one million triples in file mode, side by side with
// Debian's serdi parsing the same file to N-Triples.
//
//   QVXSPARQLLexer_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// serdi runs as a child process; its CPU time (user and system) is the counter child_cpu_ms,
// to hold against the lexer's CPU time on a busy machine.
// The file is written to the temporary folder when the program starts and removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Numbers.h"
#include "Quarvex/SPARQLParser/QVXSPARQLLexer.h"

extern char** environ;

namespace {

constexpr const char* kSerdi = "/usr/bin/serdi";

// About eleven triples per subject: prefixed names, IRIs, language-tagged and typed
// literals, integers, decimals, doubles, long strings over two lines and blank nodes.
std::string generateTurtle(int64_t triples) {
  std::string out =
      "@prefix ex: <http://example.org/ns#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";
  out.reserve(size_t(triples) * 32);
  for (int64_t i = 0; triples > 0; ++i, triples -= 11) {
    std::string n = formatInteger(i);
    out += "ex:item" + n + " a ex:Thing ;\n";
    out += "  rdfs:label \"Item number " + n + "\"@en ;\n";
    out += "  ex:title 'Titre " + n + "'@fr-CA ;\n";
    out += "  ex:count " + formatInteger(i % 1000) + " ;\n";
    out += "  ex:ratio " + formatInteger(i % 97) + "." + formatInteger(i % 89) + " ;\n";
    out += "  ex:weight " + formatInteger(i % 13) + ".5e" + formatInteger(i % 5) + " ;\n";
    out += "  ex:created \"2024-01-" + formatInteger(10 + i % 18) + "T10:00:00Z\"^^xsd:dateTime ;\n";
    out += "  ex:page <http://example.org/pages/" + n + "/index.html> ;\n";
    out += "  ex:note \"\"\"Item " + n + ", with \"quotes\",\nand \xC3\xA9 accents.\"\"\" ;\n";
    out += "  ex:related ex:item" + formatInteger(i + 1) + " , _:b" + n + " .\n";
  }
  return out;
}

struct TurtleFile {
  std::string path;
  size_t size = 0;
  TurtleFile() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvx-lexer-bench-" +
           formatInteger(int64_t(getpid())) + ".ttl";
    std::string text = generateTurtle(1000000);
    size = text.size();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
  ~TurtleFile() { std::remove(path.c_str()); }
};

const TurtleFile& turtleFile() {
  static const TurtleFile file;
  return file;
}

void BM_LexTurtleFile(benchmark::State& state) {
  const TurtleFile& file = turtleFile();
  int64_t tokens = 0;
  for (auto _ : state) {
    int fd = open(file.path.c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("cannot open the generated file");
      return;
    }
    QVXSPARQLLexer lexer(fd);
    Error error;
    tokens = 0;
    while (auto token = lexer.getTokenWithError(&error)) ++tokens;
    close(fd);
    if (!error.domain().empty()) {
      state.SkipWithError(error.description().c_str());
      return;
    }
  }
  state.counters["tokens"] = double(tokens);
  state.counters["file_bytes"] = double(file.size);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_LexTurtleFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file as one string, the way the editor and the SPARQL parser lex.
void BM_LexTurtleString(benchmark::State& state) {
  static const std::string text = generateTurtle(1000000);
  for (auto _ : state) {
    QVXSPARQLLexer lexer(text);
    Error error;
    int64_t tokens = 0;
    while (auto token = lexer.getTokenWithError(&error)) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LexTurtleString)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerdiTurtleToNTriples(benchmark::State& state) {
  const TurtleFile& file = turtleFile();
  if (access(kSerdi, X_OK) != 0) {
    state.SkipWithError("serdi is not installed (package serdi)");
    return;
  }
  auto childCpu = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  };
  double cpuBefore = childCpu();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string input = file.path;
    char* argv[] = {const_cast<char*>(kSerdi), const_cast<char*>("-i"),
                    const_cast<char*>("turtle"), const_cast<char*>("-o"),
                    const_cast<char*>("ntriples"), input.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, kSerdi, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("serdi failed");
      return;
    }
  }
  state.counters["child_cpu_ms"] = (childCpu() - cpuBefore) / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_SerdiTurtleToNTriples)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
