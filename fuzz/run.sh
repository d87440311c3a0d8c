#!/usr/bin/env bash
# Fuzzes targets, four at a time, each for SECONDS (default 600):
#   fuzz/run.sh [SECONDS] [target ...]     (all targets when none is named)
# Needs the fuzz preset built. The corpora grow in build/fuzz/corpus/<target>/, findings land
# in build/fuzz/artifacts/<target>/, logs in build/fuzz/logs/. None of it belongs in git: a
# finding, once fixed, is minimised into tests/data/fuzz-regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(iri lexer results_xml results_json turtle csv_tsv sparql_query sparql_update w3cdtf)
fi
out=build/fuzz
[ -d "$out/seeds" ] || fuzz/seeds.py "$out/seeds"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run() {
  local target=$1 seconds=$2 out=build/fuzz
  mkdir -p "$out/corpus/$target" "$out/artifacts/$target" "$out/logs"
  "$out/bin/fuzz_$target" "$out/corpus/$target" "$out/seeds/$target" \
    tests/data/fuzz-regressions/"$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$target/" >"$out/logs/$target.$(date +%H%M%S).log" 2>&1 ||
    echo "$target: finding, see $out/artifacts/$target/"
}
export -f run
mkdir -p tests/data/fuzz-regressions
for t in "${targets[@]}"; do mkdir -p tests/data/fuzz-regressions/"$t"; done
printf '%s\n' "${targets[@]}" | xargs -P 4 -I{} bash -c "run {} $seconds"
