#!/usr/bin/env bash
# Speaks the same ~10,000-word English text into a wave file through our layers and through the
# engines' own command-line tools, in one run, and prints the time ratios (ours / theirs). flite
# is given the duration stretch our layer uses at normal speed (1.0, not the voice's own), so
# both make the same amount of audio; the lengths are printed and compared.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BUILD_DIR:-$here/../../build}"
bench="$build/bench/speech/speech_bench"
[ -x "$bench" ] || bench="$(find "$build" -name speech_bench -type f -perm -u+x | head -n1)"
[ -x "$bench" ] || { echo "speech_bench not built (cmake --build $build)"; exit 1; }
source "$here/../timing.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work" "$BENCH_ERR"' EXIT

# The text: Debian's license texts, the first 10,000 words.
cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/GPL-2 /usr/share/common-licenses/Apache-2.0 \
  | tr -s ' \t' ' ' | awk '{ for (i = 1; i <= NF; i++) { if (n++ < 10000) printf "%s ", $i }; if (n < 10000) print "" }' \
  > "$work/text.txt"
echo "text: $(wc -w < "$work/text.txt") words"

audio() { echo "$(soxi -r "$1") Hz $(soxi -b "$1")-bit $(soxi -c "$1") ch $(soxi -D "$1") s"; }

ours5() { timed "$bench" speech5 "$work/text.txt" "$work/ours5.wav"; }
ref5() { timed espeak-ng -v en-us -w "$work/ref5.wav" -f "$work/text.txt"; }
ours4() { timed "$bench" speech4 "$work/text.txt" "$work/ours4.wav"; }
ref4() { timed flite -voice kal --setf duration_stretch=1 -f "$work/text.txt" -o "$work/ref4.wav"; }

paired "speech5 against espeak-ng -w" ours5 ref5
echo "  ours: $(audio "$work/ours5.wav"); espeak-ng: $(audio "$work/ref5.wav")"
paired "speech4 against flite (duration stretch 1)" ours4 ref4
echo "  ours: $(audio "$work/ours4.wav"); flite: $(audio "$work/ref4.wav")"
# The two must make the same speech: lengths within 1% of each other.
awk -v a="$(soxi -D "$work/ours4.wav")" -v b="$(soxi -D "$work/ref4.wav")" \
  'BEGIN { d = (a - b) / b; printf "speech4 length ours / flite: %.4f (%s)\n", a / b, (d < 0.01 && d > -0.01) ? "same length" : "LENGTHS DIFFER" }'
