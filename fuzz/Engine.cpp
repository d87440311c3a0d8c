// The libFuzzer entry of one target, named by QVX_FUZZ_ENTRY at compile time.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return QVX_FUZZ_ENTRY(data, size);
}
