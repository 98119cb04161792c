#!/usr/bin/env bash
# The cost of one spoken word on a 1 KB, a 1 MB and a 10 MB document, in one run: the smallest
# document is the reference, and the ratio of the largest's per-word cost to it should stay
# under 2. Start on a paragraph of 5,000 audio tags is set against the same words without tags.
# Start on runs of 10,000 to 160,000 characters without a blank is set against putting the same
# text into a plain QPlainTextEdit and a plain QTextEdit of the reading copy's size.
# Also times opening a 20 MB text file, Start refusing it as too long, and Replace All
# of a common word in it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
driver="${BUILD_DIR:-$root/build}/bench/reading_bench"
[ -x "$driver" ] || { echo "build first: $driver is missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export HALVORN_REGISTRY="$work/reg.sqlite" HALVORN_RUNTIME_DIR="$work/run" XDG_RUNTIME_DIR="$work/run"
export SDL_AUDIODRIVER=dummy

# 20 MB of Debian's license texts, repeated.
: > "$work/big.txt"
while [ "$(stat -c %s "$work/big.txt")" -lt 20000000 ]; do
  cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 >> "$work/big.txt"
done
READING_BENCH_BIG="$work/big.txt" "$driver" "${1:-200}"
