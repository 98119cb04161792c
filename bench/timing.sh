# Timing for the benchmark scripts (sourced). Ours and the reference tool run in turn, RUNS
# times (5 unless set) after one untimed warm-up each; the figures are medians, and the ratio is
# the median of the pairs' ratios, so that a machine whose speed drifts weighs on both alike.

export LC_ALL=C  # decimal points in the figures
RUNS="${RUNS:-5}"
BENCH_ERR="$(mktemp)"

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# timed COMMAND...: runs the command with its output thrown away and sets LAST to its wall
# seconds; a failing command ends the script with what it said.
timed() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>"$BENCH_ERR" || { echo "failed: $*" >&2; cat "$BENCH_ERR" >&2; exit 1; }
  t1=$(now)
  LAST=$(calc "$t1 - $t0")
}

# paired LABEL OURS REF: OURS and REF are functions that prepare what they need (untimed) and
# run one command through timed. Prints one line with the medians and the ratio ours / ref.
paired() {
  local label="$1" ours="$2" ref="$3" i a=() b=() r=()
  "$ours"
  "$ref"
  for ((i = 0; i < RUNS; i++)); do
    "$ours"
    a+=("$LAST")
    "$ref"
    b+=("$LAST")
    r+=("$(calc "${a[-1]} / ${b[-1]}")")
  done
  printf '%s: ours %.3f s, reference %.3f s, ratio %.2f (median of %d pairs)\n' "$label" \
    "$(printf '%s\n' "${a[@]}" | median)" "$(printf '%s\n' "${b[@]}" | median)" \
    "$(printf '%s\n' "${r[@]}" | median)" "$RUNS"
}
