#!/usr/bin/env bash
# Large edits of a 20 MB text (Debian's license texts, repeated) in the reader's editor, against a
# plain QTextEdit making the same edit in one call of its own, in the same run: Replace All of
# "the" by "THE", its Undo and Redo, Select All and Delete, and a 10 MB paste at the start and at
# the end. Each is timed from the key (or the Replace All button) until the window takes input
# again. The driver runs RUNS times (3 unless set), the two editors taking turns to go first;
# printed per operation are the median seconds of each and the median of the runs' ratios:
#   <operation> reader <seconds> qt <seconds> ratio <reader/qt>
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
driver="${BUILD_DIR:-$root/build}/bench/editing_bench"
[ -x "$driver" ] || { echo "build first: $driver is missing" >&2; exit 1; }
RUNS="${RUNS:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export HALVORN_REGISTRY="$work/reg.sqlite" HALVORN_RUNTIME_DIR="$work/run" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=offscreen LC_ALL=C

: > "$work/big.txt"
while [ "$(stat -c %s "$work/big.txt")" -lt 20000000 ]; do
  cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 >> "$work/big.txt"
done
head -c 10000000 "$work/big.txt" > "$work/paste.txt"

for ((i = 0; i < RUNS; i++)); do
  order=""
  ((i % 2)) && order=qt-first
  "$driver" "$work/big.txt" "$work/paste.txt" $order 2>"$work/err.txt" >> "$work/times.txt" || {
    cat "$work/err.txt" >&2
    exit 1
  }
done

# One line per operation, in the order the driver runs them.
awk '
  function median(list, n,    a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  !($1 in seen) { seen[$1] = 1; order[++count] = $1 }
  { reader[$1] = reader[$1] " " $3; qt[$1] = qt[$1] " " $5; ratio[$1] = ratio[$1] " " ($3 / $5) }
  END {
    for (k = 1; k <= count; k++) {
      op = order[k]
      printf "%s reader %.3f qt %.3f ratio %.2f\n", op, median(reader[op]), median(qt[op]), median(ratio[op])
    }
  }
' "$work/times.txt"
