#!/usr/bin/env bash
# Builds the same 5,000-word English text into an MP3 file with the reader's pipeline (speak,
# resample, hand over to the engine; without the dialogs' pauses between stages) and with a shell
# pipeline doing the same work (espeak-ng -w, sox to 44.1 kHz stereo, lame), in one run, and
# prints the time ratio ours / pipeline (best of three each).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BUILD_DIR:-$here/../../build}"
bench="$build/bench/build_bench"
[ -x "$bench" ] || { echo "build_bench not built (cmake --build $build)"; exit 1; }
for tool in espeak-ng sox lame soxi; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A private settings store and message folder: the run must not meet the user's own reader.
mkdir -m 700 "$work/run" "$work/temp"
export HALVORN_REGISTRY="$work/registry.sqlite" HALVORN_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

# The text: Debian's license texts, the first 5,000 words.
cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/GPL-2 \
  | tr -s ' \t' ' ' | awk '{ for (i = 1; i <= NF; i++) { if (n++ < 5000) printf "%s ", $i }; if (n < 5000) print "" }' \
  > "$work/text.txt"
echo "text: $(wc -w < "$work/text.txt") words"

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
seconds() { local s e; s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N); calc "$e - $s"; }
best() {  # the best of three runs
  local b="" t
  for _ in 1 2 3; do
    t=$(seconds "$@")
    if [ -z "$b" ] || [ "$(calc "$t < $b")" = "1.000" ]; then b=$t; fi
  done
  echo "$b"
}
ours() { rm -f "$work/ours.mp3"; "$bench" "$work/text.txt" "$work/ours.mp3" "$work/temp" 2> "$work/ours.log"; }
# The engine writes no ReplayGain analysis, so neither does the reference.
pipeline() {
  rm -f "$work/ref.mp3"
  espeak-ng -v en-us -w "$work/ref.wav" -f "$work/text.txt"
  sox "$work/ref.wav" -r 44100 -c 2 -b 16 "$work/ref44.wav"
  lame --quiet --noreplaygain "$work/ref44.wav" "$work/ref.mp3"
}

t_ours=$(best ours)
t_ref=$(best pipeline)
length() { lame --quiet --decode "$1" "$work/decoded.wav" && soxi -D "$work/decoded.wav"; }
echo "reader pipeline: $t_ours s ($(length "$work/ours.mp3") s of MP3; $(tail -n1 "$work/ours.log"))"
echo "espeak-ng | sox | lame: $t_ref s ($(length "$work/ref.mp3") s of MP3)"
echo "build / pipeline ratio: $(calc "$t_ours / $t_ref")"
