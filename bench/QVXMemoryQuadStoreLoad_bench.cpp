// Loads a Turtle file into a store as a configuration does and prints one tab-separated
// line: engine, data, load_ms, triples, and the resident memory per triple. A plain program,
// so that it can be timed as a whole process beside other tools that load the same file.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Quarvex/DataSources/QVXMemoryQuadStore.h"
#include "StoreBenchSupport.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.ttl\n", argv[0]);
    return 2;
  }
  long before = statusKilobytes("VmRSS");
  auto start = std::chrono::steady_clock::now();
  auto store = QVXMemoryQuadStore::initWithDictionary(nlohmann::ordered_json{
      {"sources", nlohmann::ordered_json::array(
                      {{{"file", argv[1]}, {"syntax", "turtle"}, {"graph", "http://example.org/g"}}})}});
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!store) return 1;
  long peak = statusKilobytes("VmHWM");
  size_t triples = 0;
  store->enumerateQuadIDsMatching({0, 0, 0, 0}, [&](const QVXQuadIDs&) { ++triples; });
  std::printf("quarvex\t%s\t%.0f\t%zu\tpeak_bytes_per_triple %.1f\n", argv[1], ms, triples,
              (peak - before) * 1024.0 / static_cast<double>(triples ? triples : 1));
  return 0;
}
