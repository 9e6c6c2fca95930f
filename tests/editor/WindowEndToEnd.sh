#!/bin/sh
# The Standalone window in a real X server, driven with xdotool as a user would:
# hover the target wheel (the tooltip line appears), drag the push wheel up (the
# handle moves and the host-visible "push" is stored), click Learn (the button
# turns to its learning look). Screenshots of each step are compared region by
# region with ImageMagick.
#
# usage: WindowEndToEnd.sh <standalone executable> <scratch folder> <pictures embedded: 0|1>
# Exit status 77 means a tool is missing and the test was skipped.
set -eu

app=$1
work=$2
pictures=${3:-0}

# shellcheck source=StandaloneWindow.sh
. "$(dirname "$0")/StandaloneWindow.sh"

require_tools xvfb-run xdotool import compare python3
run_under_x "$@"
fresh_home "$work"

fail() {
    echo "FAIL: $*"
    exit 1
}

"$app" >"$work/app.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
find_editor_window "$pid"

shot() {
    sleep 0.4   # two timer ticks and a repaint
    import -window "$wid" "$work/$1.png"
}

# Pixels that differ between two screenshots inside a region (editor coordinates).
changed() {
    region="$3x$4+$(($1 + editorX))+$(($2 + editorY))"
    compare -metric AE -fuzz 4% "$work/$5.png[$region]" "$work/$6.png[$region]" null: 2>&1 | cut -d' ' -f1
}

expect_changed() {
    n=$(changed "$@")
    echo "  $n pixels changed in $3 x $4 at $1,$2 ($5 -> $6)"
    [ "$n" -gt 0 ] || fail "expected a change at $1,$2 ($3 x $4) between $5 and $6"
}

expect_same() {
    n=$(changed "$@")
    echo "  $n pixels changed in $3 x $4 at $1,$2 ($5 -> $6)"
    [ "$n" -eq 0 ] || fail "expected no change at $1,$2 ($3 x $4) between $5 and $6"
}

# Tooltip line right of the Learn button, and the areas of the controls.
tooltip="160 341 196 36"
pushWheel="271 141 47 185"
learnTop="104 332 52 9"   # above the tooltip line, which would show through a translucent pill

sleep 1.5   # the opening animations
point 30 420
shot idle

echo "hover the target wheel"
point 122 233
shot hover-target
# shellcheck disable=SC2086
expect_changed $tooltip idle hover-target
# shellcheck disable=SC2086
expect_same $pushWheel idle hover-target

echo "drag the push wheel up by 40 points (+4 dB)"
point 294 233
shot hover-push
xdotool mousedown 1
for step in 5 10 15 20 25 30 35 40; do
    point 294 $((233 - step))
    sleep 0.05
done
xdotool mouseup 1
shot dragged-push
# shellcheck disable=SC2086
expect_changed $pushWheel hover-push dragged-push
# shellcheck disable=SC2086
expect_changed $tooltip hover-push dragged-push   # "louder +4dB" became "louder +8dB"

echo "click Learn"
point 130 343
shot hover-learn
xdotool click 1
shot learning
# shellcheck disable=SC2086
expect_changed $tooltip hover-learn learning   # "listening... click to lock in now"
if [ "$pictures" = 1 ]; then
    # shellcheck disable=SC2086
    expect_changed $learnTop hover-learn learning
else
    echo "  (no pill pictures embedded: both looks are the plain letter)"
fi

echo "close the window with its close button; the Standalone stores the plug-in state"
point 30 420
xdotool mousemove --sync $((windowX + WIDTH - 14)) $((windowY + 13)) click 1
wait_for_exit "$pid" "the app did not quit from its close button"
trap - EXIT

settings="$XDG_CONFIG_HOME/SORNAVE.settings"
[ -f "$settings" ] || settings=$(find "$HOME" -name 'SORNAVE.settings' | head -n 1)
[ -f "$settings" ] || fail "no settings file was written"

push=$(python3 - "$settings" <<'PY'
import re, struct, sys, xml.etree.ElementTree as ET

# JUCE's MemoryBlock::toBase64Encoding: "<size>." then 6 bits per character, low bits first.
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
props = ET.parse(sys.argv[1]).getroot()
encoded = next(v.get("val") for v in props.iter("VALUE") if v.get("name") == "filterState")
size_text, chars = encoded.split(".", 1)
bits = 0
for i, c in enumerate(chars):
    bits |= alphabet.index(c) << (6 * i)
data = bits.to_bytes(int(size_text), "little") if chars else b""
# AudioProcessor::copyXmlToBinary: magic, length, then the XML text.
magic, length = struct.unpack("<II", data[:8])
assert magic == 0x21324356, hex(magic)
state = ET.fromstring(data[8:8 + length].rstrip(b"\0"))
print(next(p.get("value") for p in state.iter("PARAM") if p.get("id") == "push"))
PY
) || fail "could not read the stored state"
echo "stored push: $push"
python3 -c "import sys; sys.exit(0 if abs(float('$push') - 8.0) < 0.05 else 1)" \
    || fail "push should be stored as 8.0 after the drag, is $push"

echo "PASS"
