#!/usr/bin/env bash
# Encodes the same 10-minute 44.1 kHz stereo WAVE with the engine (job placed in a fresh store
# with the reg tool) and with the lame command at its defaults without ReplayGain analysis (the
# engine does none), prints the time ratio and whether the two MP3 files are byte-identical.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${PARLANTO_BIN:-$here/../../build/bin}"
for tool in "$bin/dravelin" "$bin/reg" sox lame awk; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (build first; scripts/setup.sh installs the rest)"; exit 1; }
done
source "$here/../timing.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work" "$BENCH_ERR"' EXIT
export HALVORN_REGISTRY="$work/registry.sqlite"
export HALVORN_RUNTIME_DIR="$work/runtime"
export XDG_RUNTIME_DIR="$work"
mkdir -m 700 "$HALVORN_RUNTIME_DIR"

# Noise on the left, a tone on the right: something for the psychoacoustic model to work on.
sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth 600 pinknoise sine 440 vol 0.5

key='HKCU\Software\Halvorn\Parlanto\Path'
# The engine deletes its wave on success: each run gets its own copy.
ours() {
  cp "$work/source.wav" "$work/job.wav"
  rm -f "$work/out.mp3" "$work/job.mp3"
  "$bin/reg" add "$key" /v WaveFileName /t REG_SZ /d "$work/job.wav" /f >/dev/null
  "$bin/reg" add "$key" /v MP3FileName /t REG_SZ /d "$work/job.mp3" /f >/dev/null
  "$bin/reg" add "$key" /v OutputFileName /t REG_SZ /d "$work/out.mp3" /f >/dev/null
  timed "$bin/dravelin"
  [ -s "$work/out.mp3" ] || { echo "the engine left no output"; exit 1; }
}
ref() {
  rm -f "$work/lame.mp3"
  timed lame --quiet --noreplaygain "$work/source.wav" "$work/lame.mp3"
}

paired "encode 10 min 44.1 kHz stereo, dravelin against lame --noreplaygain" ours ref
printf 'sizes: dravelin %d bytes, lame %d bytes: ' "$(stat -c %s "$work/out.mp3")" "$(stat -c %s "$work/lame.mp3")"
if cmp -s "$work/out.mp3" "$work/lame.mp3"; then echo "identical files"; else echo "the files differ"; fi
