#!/usr/bin/env bash
# Sets up, builds and runs every test, headless and silent whatever the desktop has set.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
bash scripts/check-test-limits.sh build
bash scripts/check-layering.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
