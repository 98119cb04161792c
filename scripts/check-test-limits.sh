#!/usr/bin/env bash
# Checks that every test of a built tree has a time limit and runs headless and silent, as ctest
# itself lists them (a test that lacks either can hang CI or play through the desktop's speakers).
#   scripts/check-test-limits.sh [BUILD_DIR]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
bad = []
for t in tests:
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    lacks = []
    if not props.get("TIMEOUT"):
        lacks.append("a TIMEOUT")
    if "SDL_AUDIODRIVER=dummy" not in env:
        lacks.append("SDL_AUDIODRIVER=dummy")
    if not any(e.startswith("QT_QPA_PLATFORM=offscreen") for e in env):
        lacks.append("QT_QPA_PLATFORM=offscreen")
    if lacks:
        bad.append(t["name"] + " lacks " + " and ".join(lacks))
for line in bad:
    print(line)
if not tests:
    sys.exit("no tests listed")
if bad:
    sys.exit("%d of %d tests lack a time limit or the headless environment" % (len(bad), len(tests)))
print("%d tests, each with a time limit and the headless environment" % len(tests))
'
