#!/usr/bin/env bash
# Checks that the scripts run as commands can be run so: every file of the tree that starts with
# "#!" is executable, as checked out and as git keeps it (a mode lost in git comes back as
# "Permission denied" in every clone), and every "./PATH" the README writes is such a file.
# A file meant to be sourced has no "#!" line.
#   scripts/check-scripts.sh [SOURCE_DIR]   (default: the tree this script is in)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
{ git ls-files -s -z 2>/dev/null || true; } | python3 -c '
import os, re, sys
listed = sys.stdin.buffer.read().split(b"\0")
kept = {}  # path -> mode as git keeps it
for entry in listed:
    if entry:
        meta, path = entry.split(b"\t", 1)
        kept[path.decode()] = meta.split()[0].decode()
if kept:
    paths = sorted(kept)
else:  # not a git checkout: what is on disk
    paths = []
    for folder, dirs, names in os.walk("."):
        dirs[:] = [d for d in dirs if not d.startswith((".", "build"))]
        paths += [os.path.relpath(os.path.join(folder, n)) for n in names]
bad = []
for path in paths:
    if not os.path.isfile(path) or os.path.islink(path):
        continue
    with open(path, "rb") as f:
        if f.read(2) != b"#!":
            continue
    if path in kept and kept[path] != "100755":
        bad.append("%s starts with #! but git keeps it as %s (git update-index --chmod=+x %s)" % (path, kept[path], path))
    if not os.access(path, os.X_OK):
        bad.append("%s starts with #! but is not executable" % path)
with open("README.md", encoding="utf-8") as f:
    for path in sorted(set(re.findall(r"(?<![\w.])\./([\w./-]+\.sh)\b", f.read()))):
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            bad.append("README.md runs ./%s, which is not an executable file" % path)
for line in bad:
    print(line)
if bad:
    sys.exit("%d problem(s): scripts cannot be run as the README runs them" % len(bad))
print("every file with #! is executable, and so is every ./PATH the README runs")
'
