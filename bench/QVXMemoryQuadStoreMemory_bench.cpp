// Resident memory of a store holding a million distinct quads. A plain program rather than
// a timed benchmark: it streams the quads in (as a reader would), then prints the peak and
// the current resident size above what the process held before the store existed.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Brevane/BRVIRI.h"
#include "Brevane/BRVLiteral.h"
#include "Brevane/BRVQuad.h"
#include "Platform/Numbers.h"
#include "Quarvex/DataSources/QVXMemoryQuadStore.h"

namespace {

// Kilobytes of a /proc/self/status entry ("VmRSS", "VmHWM").
long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  return -1;
}

// The same shape as the addition benchmark: 100,000 subjects with ten properties each,
// objects half IRIs from a pool of 50,000 and half integer literals, one graph.
BRVQuadPtr sampleQuad(int64_t i) {
  static const std::string base = "http://example.org/";
  auto s = BRVIRI::initWithValue(base + "s" + formatInteger(i / 10));
  auto p = BRVIRI::initWithValue(base + "p" + formatInteger(i % 10));
  BRVTermPtr o = i % 2 ? BRVTermPtr(BRVIRI::initWithValue(base + "o" + formatInteger((i * 7919) % 50000)))
                       : BRVTermPtr(BRVLiteral::initWithValueDatatype(formatInteger(i % 100000), xsd::integer));
  auto g = BRVIRI::initWithValue(base + "graph");
  return BRVQuad::initWithSubject(std::move(s), std::move(p), std::move(o), std::move(g));
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t total = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 1000000;
  long before = statusKilobytes("VmRSS");
  QVXMemoryQuadStore store;
  for (int64_t i = 0; i < total; ++i) store.addQuad(sampleQuad(i), nullptr);
  store.waitForIndexes();
  long peak = statusKilobytes("VmHWM");
  long now = statusKilobytes("VmRSS");
  std::printf("quads: %lld\n", static_cast<long long>(total));
  std::printf("peak resident above start: %.1f bytes per quad\n", (peak - before) * 1024.0 / total);
  std::printf("resident above start at the end: %.1f bytes per quad\n", (now - before) * 1024.0 / total);
  std::printf("%s", store.description().c_str());
  return 0;
}
