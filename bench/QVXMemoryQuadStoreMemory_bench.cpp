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
#include "StoreBenchSupport.h"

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
