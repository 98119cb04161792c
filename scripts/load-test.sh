#!/usr/bin/env bash
# Runs the whole test set N times while busy loops keep every core loaded, and reports each test
# that failed or hung (ran into its time limit), by name, with the run it happened in. A test that
# only passes on an idle machine waits for a clock instead of for the event it checks.
#   scripts/load-test.sh [N] [CTEST_ARGS...]     N runs (default 3) of the built tree in build/
# LOAD_PER_CORE busy loops per core (default 3), TEST_JOBS tests at once (default: the cores).
# Logs go to build/load-test/. Exits non-zero when any run had a failure or a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
[ "$#" -gt 0 ] && shift
cores="$(nproc)"
per_core="${LOAD_PER_CORE:-3}"
jobs="${TEST_JOBS:-$cores}"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
bash scripts/check-test-limits.sh build

logs=build/load-test
rm -rf "$logs"
mkdir -p "$logs"
loops=()
stop_loops() {
  [ "${#loops[@]}" -gt 0 ] && kill "${loops[@]}" 2>/dev/null
  wait "${loops[@]}" 2>/dev/null || true
  loops=()
}
trap stop_loops EXIT
for _ in $(seq $((per_core * cores))); do
  (while :; do :; done) &
  loops+=($!)
done
echo "== $runs runs of the tests, $jobs at once, beside $((per_core * cores)) busy loops on $cores cores"

declare -A seen=()
bad=0
for run in $(seq "$runs"); do
  log="$logs/run$run.log"
  start=$SECONDS
  ctest --test-dir build -j"$jobs" --output-on-failure "$@" >"$log" 2>&1 || true
  # ctest's own lines: "  12/579 Test #12: Suite.Name ......***Failed    3.21 sec"
  # (a test that skips itself is no failure)
  mapfile -t lines < <(grep -E '^ *[0-9]+/[0-9]+ +Test +#[0-9]+: .*\*\*\*' "$log" | grep -vE '\*\*\*(Skipped|Not Run \(Disabled\))' || true)
  summary=$(grep -E 'tests passed, [0-9]+ tests failed' "$log" || echo "no summary (see $log)")
  echo "-- run $run ($((SECONDS - start)) s): $summary"
  for line in "${lines[@]}"; do
    name=$(sed -E 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: ([^ ]+) .*/\1/' <<<"$line")
    what=$(sed -E 's/.*\*\*\*([A-Za-z]+).*/\1/' <<<"$line")
    [ "$what" = Timeout ] && what="hung (time limit)"
    echo "   $name: $what"
    seen["$name"]+="run $run $what; "
    bad=1
  done
  [ "${#lines[@]}" -eq 0 ] && ! grep -q '100% tests passed' "$log" && { echo "   the run did not finish cleanly: see $log"; bad=1; }
done
stop_loops

if [ "$bad" = 0 ]; then
  echo "no failure and no hang in $runs runs"
  exit 0
fi
echo "== tests that failed or hung (logs in $logs/):"
for name in "${!seen[@]}"; do echo "$name: ${seen[$name]}"; done | LC_ALL=C sort
exit 1
