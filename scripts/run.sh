#!/usr/bin/env bash
# Sets up, builds and starts the reader (arguments are passed on to it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
for program in parlanto reg; do
  if [ -x "build/bin/$program" ]; then
    exec "build/bin/$program" "$@"
  fi
done
echo "No program has been built yet." >&2
exit 1
