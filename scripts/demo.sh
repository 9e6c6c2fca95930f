#!/usr/bin/env bash
# Renders the built-in demo through sornave-render: a spoken vocal made on the
# spot with espeak-ng, whose phrases swing by up to 15 dB either side of a
# speaking level, with pauses between them. Writes the input, the output, the
# plot and the report into one folder and prints where they are.
#
#   scripts/demo.sh [FOLDER]      default FOLDER: demo/ in the repository
#
# BUILD_DIR names the build folder (default: build); SORNAVE_RENDER overrides
# the program's path. Needs espeak-ng and sox.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$repo/demo}"

build_dir="${BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$repo/$build_dir" ;; esac
render="${SORNAVE_RENDER:-$build_dir/tools/render/sornave-render}"

die() { echo "demo.sh: $*" >&2; exit 1; }

[ -x "$render" ] || die "no renderer at $render; build it first:
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build --target sornave-render"
for tool in espeak-ng sox; do
    command -v "$tool" > /dev/null || die "$tool is missing (scripts/install-deps demo installs it)"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Per phrase: its offset from the speaking level in dB, the pause after it in
# seconds, the voice and the words.
phrases=(
    "0|0.8|en-us|Hello, and welcome. This first phrase sits at an ordinary speaking level."
    "-15|1.0|en-us+f3|Now I step back from the microphone and talk much more quietly."
    "12|0.7|en-us|And now I lean in close, and speak a good deal louder than before."
    "-8|1.2|en-us+f3|A little softer again, the way a tired voice drifts away."
    "15|0.6|en-us|This is the loudest line of all, right up against the microphone."
    "-12|0.9|en-us+f3|Then almost a whisper, easy to lose under music."
    "5|1.1|en-us|Back to a clear and confident voice, just above the usual level."
    "-15|0.8|en-us+f3|And the quietest phrase of the whole take, barely there."
    "10|0.7|en-us|One more loud sentence, to show how the rider pulls it down."
    "0|1.0|en-us+f3|And a last phrase at the speaking level we started with."
)

stat_db() { sox "$1" -n stats 2>&1 | awk -v key="$2" '$0 ~ "^" key { print $NF }'; }

# Speak and trim every phrase (espeak's own silence would dilute the RMS).
i=0
for entry in "${phrases[@]}"; do
    IFS='|' read -r offset pause voice words <<< "$entry"
    espeak-ng -v "$voice" -s 150 -w "$work/raw$i.wav" "$words"
    sox "$work/raw$i.wav" -b 24 "$work/trim$i.wav" \
        silence 1 0.02 -50d reverse silence 1 0.02 -50d reverse rate -v 48000
    i=$((i + 1))
done

# The speaking level (RMS, dBFS): -30, or lower if the loudest phrase would
# otherwise peak above -1 dBFS.
base_rms_db=-30
i=0
for entry in "${phrases[@]}"; do
    IFS='|' read -r offset _ <<< "$entry"
    crest="$(awk -v pk="$(stat_db "$work/trim$i.wav" 'Pk lev dB')" -v rms="$(stat_db "$work/trim$i.wav" 'RMS lev dB')" \
        'BEGIN { print pk - rms }')"
    base_rms_db="$(awk -v base="$base_rms_db" -v off="$offset" -v crest="$crest" \
        'BEGIN { limit = -1 - off - crest; printf "%.2f", (limit < base ? limit : base) }')"
    i=$((i + 1))
done

pieces=()
i=0
for entry in "${phrases[@]}"; do
    IFS='|' read -r offset pause _ <<< "$entry"
    gain="$(awk -v want="$base_rms_db" -v off="$offset" -v have="$(stat_db "$work/trim$i.wav" 'RMS lev dB')" \
        'BEGIN { printf "%.2f", want + off - have }')"
    sox "$work/trim$i.wav" "$work/phrase$i.wav" gain "$gain"
    sox -n -r 48000 -b 24 -c 1 "$work/pause$i.wav" trim 0 "$pause"
    pieces+=("$work/phrase$i.wav" "$work/pause$i.wav")
    i=$((i + 1))
done

mkdir -p "$out"
input="$out/demo-input.wav"
output="$out/demo-output.wav"
plot="$out/demo-plot.png"
report="$out/demo-report.json"

sox -n -r 48000 -b 24 -c 1 "$work/lead-in.wav" trim 0 0.5
sox "$work/lead-in.wav" "${pieces[@]}" -b 24 "$input"

"$render" "$input" "$output" --plot "$plot" --report "$report" --force

echo "Demo written to $out:"
echo "  input   $input"
echo "  output  $output"
echo "  plot    $plot"
echo "  report  $report"
