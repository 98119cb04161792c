#!/usr/bin/env bash
# Resamples a 10-minute 22.05 kHz mono speech wave to 44.1 kHz stereo and dubs it (tempo +20),
# with the suite's code and with the reference tools in the same run, and prints the time ratios
# ours / reference (lower is better): resampling against sox at its defaults and against
# sndfile-resample with the same converter (libsamplerate's fastest sinc, -c 2), dubbing
# against soundstretch at the same setting.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
driver="$root/build/bench/audiocore_bench"
[ -x "$driver" ] || { echo "build first: $driver is missing" >&2; exit 1; }
for tool in sox soxi soundstretch sndfile-resample espeak-ng awk; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
source "$root/bench/timing.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work" "$BENCH_ERR"' EXIT

# Speech-like input: espeak-ng speaks at 22050 Hz mono; repeated and cut to exactly 10 minutes.
text="The reader builds the spoken text into an audio file, changed in tempo, pitch and speed by
a dubbing scheme and resampled to the chosen output quality. Every step is spoken into a wave
file of its own, brought to the rate of the output and then linked with the others."
espeak-ng -w "$work/piece.wav" "$text"
sox "$work/piece.wav" "$work/speech.wav" repeat 40 trim 0 600
echo "input: $(soxi -D "$work/speech.wav") s, $(soxi -r "$work/speech.wav") Hz, $(soxi -c "$work/speech.wav") channel(s)"

# The conversion consumes its input, as in a build: each run gets a fresh link to the speech.
ours_resample() {
  rm -f "$work/ours.wav"
  ln -f "$work/speech.wav" "$work/in.wav"
  timed "$driver" resample "$work/in.wav" "$work/ours.wav" 44100
}
sox_resample() { timed sox "$work/speech.wav" -r 44100 -c 2 -b 16 "$work/sox.wav"; }
src_resample() { timed sndfile-resample -to 44100 -c 2 "$work/speech.wav" "$work/src.wav"; }
ours_dub() { timed "$driver" dub "$work/speech.wav" "$work/ours_dub.wav" 20; }
st_dub() { timed soundstretch "$work/speech.wav" "$work/st_dub.wav" -tempo=+20; }

paired "resample 22050 mono -> 44100 stereo, against sox" ours_resample sox_resample
paired "resample 22050 mono -> 44100 stereo, against sndfile-resample -c 2" ours_resample src_resample
paired "dub tempo +20, against soundstretch" ours_dub st_dub
echo "output lengths: ours $(soxi -D "$work/ours.wav") s, sox $(soxi -D "$work/sox.wav") s," \
  "sndfile-resample $(soxi -D "$work/src.wav") s (mono: it keeps the channels);" \
  "dubbed ours $(soxi -D "$work/ours_dub.wav") s, soundstretch $(soxi -D "$work/st_dub.wav") s"
