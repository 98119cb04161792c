#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang, ASan and UBSan into build-fuzz/ and runs each
# for SECONDS (default 60), starting from the seed corpora scripts/fuzz-seeds.sh makes; new inputs
# stay in build-fuzz/corpus/, failing ones go to build-fuzz/findings/. Every input has a time
# budget (FUZZ_INPUT_SECONDS, default 10): an input that takes longer fails the run, so a scan that
# is quadratic in its input shows. Exits non-zero when a harness fails to build or finds a fault.
#   scripts/fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
budget="${FUZZ_INPUT_SECONDS:-10}"

bash scripts/setup.sh fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers
bash scripts/fuzz-seeds.sh build-fuzz/corpus

if [ "$#" -gt 0 ]; then harnesses=("$@"); else
  harnesses=()
  for exe in build-fuzz/fuzz/fuzz_*; do [ -x "$exe" ] && harnesses+=("${exe##*/fuzz_}"); done
fi

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
summary=()
for name in "${harnesses[@]}"; do
  corpus="build-fuzz/corpus/$name"
  findings="build-fuzz/findings/$name"
  mkdir -p "$corpus" "$findings"
  log="build-fuzz/findings/$name.log"
  echo "== $name: ${seconds}s, at most ${budget}s an input"
  if "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout="$budget" -max_len=8192 \
       -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$name")
    grep -E "ERROR|invariant|SUMMARY|Test unit written" "$log" | head -20 || true
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  time=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\2 s/p' "$log" | tail -1 || true)
  summary+=("$(printf '%-13s %-7s runs %-9s %-22s %s' "$name" "$status" "${runs:-?}" "${cov:-cov: ?}" "${time:-}")")
done
printf '%s\n' "${summary[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs and logs in build-fuzz/findings/)" >&2
  exit 1
fi
