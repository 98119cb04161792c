#!/usr/bin/env bash
# Speaks the same ~10,000-word English text into a wave file through our layers and through the
# engines' own command-line tools, in one run, and prints the time ratios (ours / theirs).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${BUILD_DIR:-$here/../../build}"
bench="$build/bench/speech/speech_bench"
[ -x "$bench" ] || bench="$(find "$build" -name speech_bench -type f -perm -u+x | head -n1)"
[ -x "$bench" ] || { echo "speech_bench not built (cmake --build $build)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The text: Debian's license texts, the first 10,000 words.
cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/GPL-2 /usr/share/common-licenses/Apache-2.0 \
  | tr -s ' \t' ' ' | awk '{ for (i = 1; i <= NF; i++) { if (n++ < 10000) printf "%s ", $i }; if (n < 10000) print "" }' \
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
audio() { echo "$(soxi -r "$1") Hz $(soxi -b "$1")-bit $(soxi -c "$1") ch $(soxi -D "$1") s"; }

ours5=$(best "$bench" speech5 "$work/text.txt" "$work/ours5.wav")
ref5=$(best espeak-ng -v en-us -w "$work/ref5.wav" -f "$work/text.txt")
echo "speech5: $ours5 s ($(audio "$work/ours5.wav"))  espeak-ng -w: $ref5 s ($(audio "$work/ref5.wav"))"
echo "speech5 / espeak-ng ratio: $(calc "$ours5 / $ref5")"

ours4=$(best "$bench" speech4 "$work/text.txt" "$work/ours4.wav")
ref4=$(best flite -voice kal -f "$work/text.txt" -o "$work/ref4.wav")
echo "speech4: $ours4 s ($(audio "$work/ours4.wav"))  flite: $ref4 s ($(audio "$work/ref4.wav"))"
echo "speech4 / flite ratio: $(calc "$ours4 / $ref4")"
