#!/usr/bin/env bash
# CPU share of the real Standalone window, as a user leaves it open under Xvfb,
# the pointer resting outside it, in three phases:
#   1. no audio device (its JACK server is not running): the window alone;
#   2. playing through a private JACK server with the dummy driver (48 kHz, 512
#      frames), nothing on its input;
#   3. the same with a sine on both inputs (the meter moves, the glow breathes).
# Each phase settles for a few seconds and is then measured from the process's
# own /proc CPU time (user + system, all threads) over the measuring time.
#
# usage: window-cpu.sh <Standalone executable> [seconds per phase, default 20]
# Prints one line per phase: "<phase>: <percent of one core> % (<ms of CPU per second> ms/s)".
# Needs xvfb-run, jackd (jackd2), jack_simple_client, jack_connect, jack_lsp and xdotool.
set -euo pipefail

app=$1
seconds=${2:-20}
settle=${SETTLE_SECONDS:-5}

for tool in xvfb-run jackd jack_simple_client jack_connect jack_lsp xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing tool: $tool" >&2; exit 2; }
done

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sornave-window-cpu.XXXXXX")
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"
export JACK_DEFAULT_SERVER="sornave-cpu-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1

clients=()
jackd_pid=
app_pid=
cleanup() {
    # The clients first, then the server: a server that stops cleanly takes its
    # entry out of the machine-wide registry of JACK servers, which has room for
    # only a few.
    for p in "${clients[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${clients[@]}"; do wait "$p" 2>/dev/null || true; done
    if [ -n "$jackd_pid" ]; then
        kill "$jackd_pid" 2>/dev/null || true
        wait "$jackd_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The Standalone's settings: the JACK device, and the input not muted (it mutes
# by default, fearing a feedback loop from the microphone).
cat >"$XDG_CONFIG_HOME/SORNAVE.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

start_app() {
    "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
    clients+=("$app_pid")

    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --pid "$app_pid" >/dev/null 2>&1 && break
        kill -0 "$app_pid" 2>/dev/null || { echo "the Standalone exited: $(cat "$work/app.log")" >&2; exit 1; }
        sleep 0.1
    done

    # The pointer rests outside the window, as when the user works elsewhere.
    xdotool mousemove 1270 1010
}

stop_app() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
}

cpu_ticks() {
    # Fields 14 and 15 of /proc/<pid>/stat: user and system time in clock ticks.
    awk '{ print $14 + $15 }' "/proc/$app_pid/stat"
}

measure() {
    sleep "$settle"
    local before after ticks_per_second
    ticks_per_second=$(getconf CLK_TCK)
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    awk -v d=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" -v name="$1" \
        'BEGIN { ms = d * 1000 / hz / s; printf "%s: %.2f %% (%.1f ms/s)\n", name, ms / 10, ms }'
}

# 1. No server yet: the JACK device does not open.
start_app
measure "idle, no audio device"
stop_app

# 2. The server, and the Standalone on it with nothing on its input.
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 1 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { echo "jackd did not start: $(cat "$work/jackd.log")" >&2; exit 1; }

start_app
client=
for _ in $(seq 1 50); do
    client=$(jack_lsp 2>/dev/null | grep -v '^system:' | grep ':in_1$' | head -n 1 | cut -d: -f1 || true)
    [ -n "$client" ] && break
    sleep 0.1
done
[ -n "$client" ] || { echo "the Standalone did not join the JACK server; ports: $(jack_lsp)" >&2; exit 1; }
inputs=$(jack_lsp | grep "^$client:in_" || true)

measure "idle, playing, no input"

# 3. A sine on both inputs.
jack_simple_client >"$work/sine.log" 2>&1 &
clients+=($!)
for _ in $(seq 1 50); do
    jack_lsp 2>/dev/null | grep -q '^jack_simple_client:output1$' && break
    sleep 0.1
done
for port in $inputs; do
    jack_connect jack_simple_client:output1 "$port"
done

measure "playing, a sine on the input"
