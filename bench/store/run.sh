#!/usr/bin/env bash
# What a program's first settings read costs on a 4.5 MB settings store, sound and damaged: the
# store is checked in full (every page and index) once per program and file. `reg query` runs
# against the sqlite3 command's quick check (pages only) of the same file.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${PARLANTO_BIN:-$here/../../build/bin}"
for tool in "$bin/reg" sqlite3 awk; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (build first; scripts/setup.sh installs the rest)"; exit 1; }
done
source "$here/../timing.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work" "$BENCH_ERR"' EXIT
export HALVORN_RUNTIME_DIR="$work/runtime" XDG_RUNTIME_DIR="$work"
mkdir -m 700 "$HALVORN_RUNTIME_DIR"

# 2,150 keys of ten 150-byte values each, written by the suite's own tool first.
store="$work/registry.sqlite"
HALVORN_REGISTRY="$store" "$bin/reg" add 'HKCU\Software\Halvorn\Parlanto\Path' /v Kept /d kept /f >/dev/null
sqlite3 "$store" >/dev/null <<'SQL'
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2150)
INSERT INTO keys(parent, name, fold) SELECT 1, 'Key' || i, 'key' || i FROM n;
WITH RECURSIVE m(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM m WHERE i < 10)
INSERT INTO vals(key, name, fold, type, data)
  SELECT k.id, 'Value' || m.i, 'value' || m.i, 3, randomblob(150) FROM keys k, m WHERE k.name LIKE 'Key%';
PRAGMA wal_checkpoint(TRUNCATE);
SQL
# The same store with one page damaged near its end.
damaged="$work/damaged.sqlite"
cp -p "$store" "$damaged"
size=$(stat -c %s "$damaged")
head -c 64 /dev/zero | tr '\0' '\377' | dd of="$damaged" bs=1 seek=$((size - 4096 + 8)) conv=notrunc status=none
echo "store: $size bytes"

query() { HALVORN_REGISTRY="$1" "$bin/reg" query 'HKCU\Software\Halvorn\Parlanto\Path' /v Kept || true; }
ours_sound() { timed query "$store"; }
ours_damaged() { timed query "$damaged"; }
check() { sqlite3 "$1" 'PRAGMA quick_check' || true; }
ref_sound() { timed check "$store"; }
ref_damaged() { timed check "$damaged"; }

paired "first read of a sound 4.5 MB store, reg query against sqlite3 quick_check" ours_sound ref_sound
paired "first read of a damaged 4.5 MB store, reg query against sqlite3 quick_check" ours_damaged ref_damaged
