#!/usr/bin/env bash
# Sets up what is missing, builds and runs every test. Exits non-zero on any failure.
#   scripts/test.sh          the optimised build
#   scripts/test.sh asan     the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/test.sh tsan     the soak tests (tests/**/*Soak_test.cpp) alone under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

scripts/setup.sh
cmake --preset "$preset" >/dev/null
if [ "$preset" = tsan ]; then
  # The soak tests are the ones written to make threads meet; they alone pay for this build.
  targets=()
  while IFS= read -r file; do
    name=${file#tests/}
    name=${name%_test.cpp}
    targets+=("test_${name//\//_}")
  done < <(find tests -name '*Soak_test.cpp' | sort)
  cmake --build --preset tsan -j "$(nproc)" --target "${targets[@]}"
  ctest --preset tsan -j "$(nproc)" -R 'Soak\.'
  exit
fi
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
