#!/usr/bin/env bash
# Runs the VST3 probe under wine in a fresh prefix inside the build folder.
# Wine without a display runs everything but windows, so the editor check is
# skipped there; with xvfb-run installed the probe gets a virtual display and
# opens the editor too. SORNAVE_PROBE_DISPLAY=none forces the display-less run.
# usage: run-probe.sh <probe.exe> <module> <work-dir>
set -euo pipefail

probe=$1
module=$2
work_dir=$(mkdir -p "$3" && cd "$3" && pwd)

for file in "$probe" "$module"; do
    [[ -f $file ]] || { echo "missing: $file (build the target sornave_windows first)" >&2; exit 1; }
done

. "$(dirname "$0")/fresh-wine-prefix.sh" "$work_dir/wineprefix"

if [[ ${SORNAVE_PROBE_DISPLAY:-} != none ]] && command -v xvfb-run > /dev/null; then
    xvfb-run -a wine "$probe" "$module"
else
    wine "$probe" "$module"
fi
