#!/usr/bin/env bash
# Resamples a 10-minute 22.05 kHz mono speech wave to 44.1 kHz stereo and dubs it (tempo +20),
# with the suite's code and with sox / soundstretch in the same run; prints time ratios
# (ours / reference, lower is better), best of three runs each.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
driver="$root/build/bench/audiocore_bench"
[ -x "$driver" ] || { echo "build first: $driver is missing" >&2; exit 1; }
for tool in sox soundstretch espeak-ng; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Speech-like input: espeak-ng speaks at 22050 Hz mono; repeated and cut to exactly 10 minutes.
text="The reader builds the spoken text into an audio file, changed in tempo, pitch and speed by
a dubbing scheme and resampled to the chosen output quality. Every step is spoken into a wave
file of its own, brought to the rate of the output and then linked with the others."
espeak-ng -w "$work/piece.wav" "$text"
sox "$work/piece.wav" "$work/speech.wav" repeat 40 trim 0 600
echo "input: $(soxi -D "$work/speech.wav") s, $(soxi -r "$work/speech.wav") Hz, $(soxi -c "$work/speech.wav") channel(s)"

now() { date +%s.%N; }
# best TIME of three runs of "$@"; a PREP command runs untimed before each.
best() {
  local prep="$1"; shift
  local bestTime=""
  for _ in 1 2 3; do
    eval "$prep"
    local t0 t1 d
    t0=$(now); "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }; t1=$(now)
    d=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$bestTime" ] || [ "$(echo "$d < $bestTime" | bc -l)" = 1 ]; then bestTime=$d; fi
  done
  echo "$bestTime"
}

ours_rs=$(best 'rm -f "$work/ours.wav"; cp "$work/speech.wav" "$work/in.wav"' \
  "$driver" resample "$work/in.wav" "$work/ours.wav" 44100)
sox_rs=$(best 'rm -f "$work/sox.wav"' \
  sox "$work/speech.wav" -r 44100 -c 2 -b 16 "$work/sox.wav")
ours_dub=$(best 'rm -f "$work/ours_dub.wav"' \
  "$driver" dub "$work/speech.wav" "$work/ours_dub.wav" 20)
st_dub=$(best 'rm -f "$work/st_dub.wav"' \
  soundstretch "$work/speech.wav" "$work/st_dub.wav" -tempo=+20)

printf 'resample 22050 mono -> 44100 stereo: ConvertSoundFile %.3f s, sox %.3f s, ratio %.2f\n' \
  "$ours_rs" "$sox_rs" "$(echo "$ours_rs / $sox_rs" | bc -l)"
printf 'dub tempo +20:                       DubWaveFile %.3f s, soundstretch %.3f s, ratio %.2f\n' \
  "$ours_dub" "$st_dub" "$(echo "$ours_dub / $st_dub" | bc -l)"
echo "output lengths: ours $(soxi -D "$work/ours.wav") s / sox $(soxi -D "$work/sox.wav") s;" \
  "dubbed ours $(soxi -D "$work/ours_dub.wav") s / soundstretch $(soxi -D "$work/st_dub.wav") s"
