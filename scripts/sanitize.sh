#!/usr/bin/env bash
# Builds the suite and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs the whole test set there, headless and silent. A read of freed memory,
# a leak or undefined behaviour in any process, the test programs or the suite's programs they
# start, is a failure: every report is kept in build-sanitize/sanitizer-reports/ and printed.
#   scripts/sanitize.sh [CTEST_ARGS...]    e.g. -R SchemeDialog for a few tests
# Leaks inside the system's libraries are not this project's: scripts/lsan.supp lists them and
# says why. Exits non-zero on any report or failed test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh fuzz
# clang, whose checks of undefined behaviour go further than gcc's (the dynamic type of every
# object a member is called on, the type of every function called through a pointer).
cmake -S . -B build-sanitize -G Ninja -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1 >/dev/null
cmake --build build-sanitize -j"$(nproc)"

reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Every report goes to a file (report.<pid>) and fails its process: one from a program a test
# started, whose output the test may not show, is not lost.
export ASAN_OPTIONS="log_path=$reports/report:detect_leaks=1:exitcode=86"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/report:print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
bash scripts/check-test-limits.sh build-sanitize
status=0
if ! ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" "$@"; then
  # Everything runs a few times slower here, and a test's wait with a bound that holds on a normal
  # build (and under scripts/load-test.sh) can run out while many such processes share the cores:
  # a test that failed among the others counts as failed when it fails again on its own.
  echo "== the failed tests once more, one at a time"
  ctest --test-dir build-sanitize --output-on-failure --rerun-failed -j1 || status=$?
fi

mapfile -t found < <(find "$reports" -type f | sort)
if [ "${#found[@]}" -gt 0 ]; then
  for report in "${found[@]}"; do
    echo "==== $report"
    cat "$report"
  done
  echo "${#found[@]} sanitizer reports (in $reports/)" >&2
  exit 1
fi
if [ "$status" = 0 ]; then echo "no sanitizer report, every test passed"; else echo "no sanitizer report, but tests failed" >&2; fi
exit "$status"
