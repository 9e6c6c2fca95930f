#!/bin/sh
# The Standalone's window in a real X server, driven with xdotool: a drag of a
# zone bracket and of the push wheel each reach the host as one change gesture
# (begin, the changes, end); a mouse-wheel step over the push wheel is a gesture
# of its own; the target wheel is no host parameter; a window closed mid-drag
# (the app quitting) still ends the gesture. The Standalone has no host, so this
# runs its test build, which prints what a host would hear (GestureTraceApp.cpp).
#
# usage: GesturesEndToEnd.sh <gesture trace app> <scratch folder>
# Exit status 77 means a tool is missing and the test was skipped.
set -eu

app=$1
work=$2

# shellcheck source=StandaloneWindow.sh
. "$(dirname "$0")/StandaloneWindow.sh"

require_tools xvfb-run xdotool
run_under_x "$@"
fresh_home "$work"
trace="$work/trace.txt"

fail() {
    echo "FAIL: $*"
    echo "--- what the host heard:"
    cat "$trace" 2>/dev/null || true
    exit 1
}

"$app" >"$trace" 2>"$work/app.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
find_editor_window "$pid"
sleep 1   # the opening animations; nothing of them reaches the host

# The trace lines since the mark, each run of changes to one parameter written
# once: "begin push change push end push".
mark() { marked=$(wc -l <"$trace"); }
shape() {
    tail -n +$((marked + 1)) "$trace" | awk '
        $1 == "change" && last == "change " $2 { next }
        { out = out (out == "" ? "" : " ") $1 " " $2; last = $1 " " $2 }
        END { print out }'
}
expect_shape() {
    sleep 0.3
    got=$(shape)
    echo "  host heard: ${got:-nothing}"
    [ "$got" = "$1" ] || fail "expected \"$1\", the host heard \"$got\""
}

drag() {   # x y dy: press at (x, y), move by dy in steps, release
    point "$1" "$2"
    xdotool mousedown 1
    for step in 1 2 3 4 5 6; do
        point "$1" $(($2 + $3 * step / 6))
        sleep 0.04
    done
    xdotool mouseup 1
}

# Window points of the controls: the upper bracket of the 4 dB zone at the
# meter's left, and the middles of the two wheels.
bracketX=163; bracketY=222
pushX=294; pushY=233
targetX=122; targetY=233

echo "drag the upper zone bracket up"
mark; drag $bracketX $bracketY -30
expect_shape "begin bigBracketWidth change bigBracketWidth end bigBracketWidth"

echo "drag the push wheel up, then down"
mark; drag $pushX $pushY -20; drag $pushX $pushY 10
expect_shape "begin push change push end push begin push change push end push"

echo "one mouse-wheel step over the push wheel"
mark; point $pushX $pushY; xdotool click 4
expect_shape "begin push change push end push"

echo "drag the target wheel (not a host parameter)"
mark; drag $targetX $targetY 25
expect_shape ""

echo "quit, closing the window, in the middle of a bracket drag"
bracketY=$((bracketY - 30))   # the edge followed the first drag
mark
point $bracketX $bracketY
xdotool mousedown 1
point $bracketX $((bracketY - 10))
sleep 0.1
point $bracketX $((bracketY - 20))
expect_shape "begin bigBracketWidth change bigBracketWidth"
# The app quits with the button still down (Ctrl+C where it was started; a
# click on its close button cannot come while the drag holds the pointer, and
# without a window manager there is no other close).
kill -INT "$pid"
wait_for_exit "$pid" "the app did not close"
trap - EXIT
xdotool mouseup 1
grep -q '^closed$' "$trace" || fail "the app did not shut down cleanly: $(cat "$work/app.log")"
sed -i '/^closed$/d' "$trace"
expect_shape "begin bigBracketWidth change bigBracketWidth end bigBracketWidth"

echo "PASS"
