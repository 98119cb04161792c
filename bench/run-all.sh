#!/usr/bin/env bash
# Runs every benchmark (after a build); each prints its ratios against the reference tool.
set -euo pipefail
cd "$(dirname "$0")"
for run in */run.sh; do
  echo "== ${run%/run.sh}"
  bash "$run"
done
