#!/usr/bin/env bash
# Renders every dialog and control of the suite to PNG files, for people to look at:
#   scripts/screenshots.sh [FOLDER [NAME...]]
# FOLDER defaults to build/screenshots; names pick single pictures (run with a bad name to see
# the list). It renders off screen, in a private settings store, and plays no sound.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
folder="${1:-build/screenshots}"
[ $# -gt 0 ] && shift
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec build/tools/render_screenshots "$folder" "$@"
