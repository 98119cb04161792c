#!/usr/bin/env bash
# Encodes the same 10-minute 44.1 kHz stereo WAVE with the engine (job placed in a fresh store
# with the reg tool) and with the lame command at its defaults, and prints the time ratio.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${PARLANTO_BIN:-$here/../../build/bin}"
for tool in "$bin/dravelin" "$bin/reg" sox lame; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (build first; scripts/setup.sh installs the rest)"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HALVORN_REGISTRY="$work/registry.sqlite"
export HALVORN_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work"
mkdir -m 700 "$HALVORN_RUNTIME_DIR"

# Noise on the left, a tone on the right: something for the psychoacoustic model to work on.
sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth 600 pinknoise sine 440 vol 0.5

now() { date +%s.%N; }
runs="${RUNS:-3}"
best_ours=""
best_lame=""
for ((i = 1; i <= runs; i++)); do
  # The engine deletes its wave on success: each run gets its own copy.
  cp "$work/source.wav" "$work/job.wav"
  rm -f "$work/out.mp3" "$work/job.mp3"
  key='HKCU\Software\Halvorn\Parlanto\Path'
  "$bin/reg" add "$key" /v WaveFileName /t REG_SZ /d "$work/job.wav" /f >/dev/null
  "$bin/reg" add "$key" /v MP3FileName /t REG_SZ /d "$work/job.mp3" /f >/dev/null
  "$bin/reg" add "$key" /v OutputFileName /t REG_SZ /d "$work/out.mp3" /f >/dev/null
  t0=$(now)
  "$bin/dravelin"
  t1=$(now)
  [ -s "$work/out.mp3" ] || { echo "the engine left no output"; exit 1; }
  rm -f "$work/lame.mp3"
  t2=$(now)
  lame --quiet "$work/source.wav" "$work/lame.mp3"
  t3=$(now)
  ours=$(echo "$t1 - $t0" | bc -l)
  ref=$(echo "$t3 - $t2" | bc -l)
  printf 'run %d: dravelin %.2f s, lame %.2f s\n' "$i" "$ours" "$ref"
  if [ -z "$best_ours" ] || (($(echo "$ours < $best_ours" | bc -l))); then best_ours=$ours; fi
  if [ -z "$best_lame" ] || (($(echo "$ref < $best_lame" | bc -l))); then best_lame=$ref; fi
done
printf 'sizes: dravelin %d bytes, lame %d bytes' "$(stat -c %s "$work/out.mp3")" "$(stat -c %s "$work/lame.mp3")"
if cmp -s "$work/out.mp3" "$work/lame.mp3"; then echo " (identical files)"; else echo; fi
printf 'best of %d: dravelin %.2f s, lame %.2f s, ratio dravelin/lame %.3f\n' \
  "$runs" "$best_ours" "$best_lame" "$(echo "$best_ours / $best_lame" | bc -l)"
