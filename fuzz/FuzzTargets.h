#pragma once

// The fuzz targets. Each entry reads one input of arbitrary bytes; whatever the bytes, it
// must not crash, hang, leak or trip a sanitizer. The fuzzing engine calls an entry once per
// input; the regression replay test calls the same entries over the saved inputs.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#define QVX_FUZZ_TARGET(name) \
  namespace qvxfuzz::name {   \
  int fuzzOne(const uint8_t* data, size_t size); \
  }

QVX_FUZZ_TARGET(iri)
QVX_FUZZ_TARGET(lexer)
QVX_FUZZ_TARGET(results_xml)
QVX_FUZZ_TARGET(results_json)
QVX_FUZZ_TARGET(turtle)
QVX_FUZZ_TARGET(csv_tsv)
QVX_FUZZ_TARGET(sparql_query)
QVX_FUZZ_TARGET(sparql_update)
QVX_FUZZ_TARGET(w3cdtf)

#undef QVX_FUZZ_TARGET

namespace qvxfuzz {

struct Target {
  std::string_view name;  // also the folder of its regression inputs
  int (*fuzzOne)(const uint8_t* data, size_t size);
};

// Every target, by name.
const std::vector<Target>& targets();

// Sends log lines nowhere: the readers log every refused input, which would drown the
// engine's own output and slow it down. Idempotent.
void silenceLog();

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace qvxfuzz
