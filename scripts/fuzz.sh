#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang, ASan and UBSan into build-fuzz/ and runs them.
#   scripts/fuzz.sh --smoke [HARNESS...]    what CI runs: the same inputs on every machine
#   scripts/fuzz.sh [SECONDS] [HARNESS...]  random runs of SECONDS each (default 60), for hunting
# The smoke run replays each harness's seeds (scripts/fuzz-seeds.sh) and kept regression inputs
# (fuzz/regressions/<harness>/), then fuzzes from them for a fixed number of inputs with a fixed
# random seed. The random runs start from build-fuzz/corpus/ (new inputs stay there) and the
# regression inputs. Every input has a time budget (FUZZ_INPUT_SECONDS, default 10): one that takes
# longer fails, so a scan that is quadratic in its input shows. A failure prints the input
# (base64) and the command that replays it; failing inputs and logs go to build-fuzz/findings/.
# Exits non-zero when a harness fails to build or finds a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
smoke=0
seconds=60
if [ "${1:-}" = --smoke ]; then smoke=1; shift
elif [ "$#" -gt 0 ]; then seconds="$1"; shift
fi
budget="${FUZZ_INPUT_SECONDS:-10}"
# The fixed run after the replay: its seed and how many inputs each harness runs (fewer where an
# input is a long text laid out or scanned many ways).
smoke_seed=1
declare -A smoke_runs=([controltags]=100 [langpicture]=200 [document]=500 [ini]=500 [ipc]=500
                       [language]=1000 [store]=500 [speechmarkup]=500 [saverlist]=500 [tagpaint]=500)
smoke_runs_default=2000

bash scripts/setup.sh fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers

if [ "$#" -gt 0 ]; then harnesses=("$@"); else
  harnesses=()
  for exe in build-fuzz/fuzz/fuzz_*; do [ -x "$exe" ] && harnesses+=("${exe##*/fuzz_}"); done
fi

# Every file a harness writes goes below one folder of this run (on a memory file system where
# there is one), removed at the end whatever happens to the harness.
scratch_base=/tmp
[ -w /dev/shm ] && scratch_base=/dev/shm
run_dir="$(mktemp -d "$scratch_base/parlanto-fuzz-run.XXXXXX")"
trap 'rm -rf "$run_dir"' EXIT

# Seeds are made afresh so that a run never depends on what an earlier one left.
seeds="build-fuzz/seeds"
rm -rf "$seeds"
bash scripts/fuzz-seeds.sh "$seeds"

limits=(-timeout="$budget" -rss_limit_mb=4096 -max_len=8192)

# What a smoke run may not take from chance: Qt's hash seed (random per process otherwise), the
# random placement of the address space (tables keyed or ordered by address) and the process
# number (it goes into file names, and a longer name is more turns of a loop), each where the
# system lets setarch and unshare fix it.
export QT_HASH_SEED=0
fixed=()
if [ "$smoke" = 1 ]; then
  if setarch "$(uname -m)" -R true 2>/dev/null; then fixed=(setarch "$(uname -m)" -R); fi
  # In a process-number space of its own the harness is always number 2 (1 is the shell, which
  # stays: the first process of such a space does not die of its own abort).
  pid_space=(unshare --user --map-current-user --pid --fork sh -c '"$@"; exit $?' sh)
  if "${pid_space[@]}" true 2>/dev/null; then fixed=("${pid_space[@]}" "${fixed[@]}"); fi
fi

# report NAME INPUT: the input and the command that runs it again.
report() {
  echo "-- failing input of $1: $2"
  if [ -f "$2" ]; then
    echo "-- base64: $(base64 -w0 "$2")"
  fi
  # The harnesses carry their sanitizer settings: the command alone replays the input.
  echo "-- replay: build-fuzz/fuzz/fuzz_$1 ${limits[*]} '$2'"
}

failed=()
summary=()
for name in "${harnesses[@]}"; do
  exe="build-fuzz/fuzz/fuzz_$name"
  findings="build-fuzz/findings/$name"
  log="build-fuzz/findings/$name.log"
  mkdir -p "$findings"
  export TMPDIR="$run_dir/$name"
  mkdir -p "$TMPDIR"
  # The inputs to start from, in an order that is the same everywhere.
  inputs=()
  while IFS= read -r -d '' f; do inputs+=("$f"); done < <(
    find "$seeds/$name" "fuzz/regressions/$name" -type f -print0 2>/dev/null | LC_ALL=C sort -z)
  status=ok
  if [ "$smoke" = 1 ]; then
    runs="${smoke_runs[$name]:-$smoke_runs_default}"
    echo "== $name: ${#inputs[@]} inputs kept, then $runs inputs from seed $smoke_seed"
    if [ "${#inputs[@]}" -gt 0 ] && ! "${fixed[@]}" "$exe" "${limits[@]}" "${inputs[@]}" >"$log" 2>&1; then
      status=FAILED
      grep -E "ERROR|invariant|SUMMARY" "$log" | head -20 || true
      report "$name" "$(sed -n 's/^Running: //p' "$log" | tail -1)"
    fi
    if [ "$status" = ok ]; then
      list="$TMPDIR/inputs"
      (IFS=,; printf '%s' "${inputs[*]}") >"$list"
      mkdir -p "$TMPDIR/corpus"
      seed_inputs=()
      [ "${#inputs[@]}" -gt 0 ] && seed_inputs=(-seed_inputs=@"$list")
      if ! "${fixed[@]}" "$exe" "${limits[@]}" -seed="$smoke_seed" -runs="$runs" -print_final_stats=1 \
           -artifact_prefix="$findings/" "${seed_inputs[@]}" "$TMPDIR/corpus" >"$log" 2>&1; then
        status=FAILED
        grep -E "ERROR|invariant|SUMMARY" "$log" | head -20 || true
        report "$name" "$(sed -n 's/.*Test unit written to \([^ ]*\).*/\1/p' "$log" | tail -1)"
      fi
    fi
  else
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    [ -d "$seeds/$name" ] && cp -n "$seeds/$name"/* "$corpus"/ 2>/dev/null || true
    regressions=()
    [ -d "fuzz/regressions/$name" ] && regressions=("fuzz/regressions/$name")
    echo "== $name: ${seconds}s, at most ${budget}s an input"
    if ! "$exe" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
         -artifact_prefix="$findings/" "$corpus" "${regressions[@]}" >"$log" 2>&1; then
      status=FAILED
      grep -E "ERROR|invariant|SUMMARY" "$log" | head -20 || true
      report "$name" "$(sed -n 's/.*Test unit written to \([^ ]*\).*/\1/p' "$log" | tail -1)"
    fi
  fi
  [ "$status" = ok ] || failed+=("$name")
  rm -rf "$TMPDIR"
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
