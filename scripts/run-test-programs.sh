#!/usr/bin/env bash
# Runs every test program of a built tree whole (all its cases in one process, in its own order),
# several at once, headless and silent as ctest runs them; ctest starts each case in a fresh
# process, so a case that passes only there (one that depends on what ran before it) fails here.
#   scripts/run-test-programs.sh [BUILD_DIR] [GTEST_ARGS...]   (default build/; e.g. --gtest_shuffle)
# TEST_JOBS programs at once (default: the cores); each may take PROGRAM_SECONDS (default 600).
# Logs go to BUILD_DIR/whole-programs/. Exits non-zero when a program failed or ran out of time.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ "$#" -gt 0 ] && shift
jobs="${TEST_JOBS:-$(nproc)}"
seconds="${PROGRAM_SECONDS:-600}"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

programs=()
for exe in "$build"/tests/*_tests; do [ -x "$exe" ] && programs+=("$exe"); done
[ "${#programs[@]}" -gt 0 ] || { echo "no test programs in $build/tests (build first)" >&2; exit 1; }
logs="$build/whole-programs"
rm -rf "$logs"
mkdir -p "$logs"

run() {
  local exe="$1" name log start status
  shift
  name="${exe##*/}"
  log="$logs/$name.log"
  start=$SECONDS
  status=0
  timeout -k 10 "$seconds" "$exe" "$@" >"$log" 2>&1 || status=$?
  if [ "$status" = 0 ]; then
    echo "ok      $name ($((SECONDS - start)) s)"
  elif [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "HUNG    $name: still running after $seconds s (see $log)"
  else
    echo "FAILED  $name (status $status, see $log)"
    grep -o "Randomizing tests' orders with a seed of [0-9]*" "$log" | sed 's/^/        /' || true
    grep -E '^\[  FAILED  \] [^ ]+\.[^ ]+' "$log" | sed 's/ (.*//' | sort -u | sed 's/^/        /' || true
  fi
  return "$status"
}

echo "== ${#programs[@]} test programs, each whole, $jobs at once${*:+ (with $*)}"
bad=0
running=0
for exe in "${programs[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || bad=1
    running=$((running - 1))
  fi
  run "$exe" "$@" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || bad=1
  running=$((running - 1))
done
[ "$bad" = 0 ] && echo "every test program passed whole" || echo "some test programs failed whole (logs in $logs/)"
exit "$bad"
