# Shell functions for driving a Standalone window under X with xdotool; sourced
# by the end-to-end scripts, which define fail().
#
# require_tools <tool>...: exits with 77 (the test is skipped) if one is missing.
# run_under_x <script arguments>: runs the calling script again under an X
#   server of its own, unless it already runs under one.
# fresh_home <folder>: empties the folder and gives the app a home of its own
#   there (the Standalone keeps its settings and the plug-in's state in it).
# find_editor_window <pid>: waits for the app's window and sets wid, windowX,
#   windowY, WIDTH and HEIGHT (the window) and editorX, editorY (where the
#   413 x 438 editor lies inside it).
# point <x> <y>: moves the pointer to a point in editor coordinates.
# wait_for_exit <pid> <what failed>: gives the app five seconds to end.

require_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
}

run_under_x() {
    if [ -z "${SORNAVE_E2E_UNDER_X:-}" ]; then
        SORNAVE_E2E_UNDER_X=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
    fi
}

fresh_home() {
    rm -rf "$1"
    mkdir -p "$1/home"
    export HOME="$1/home"
    export XDG_CONFIG_HOME="$HOME/.config"
}

find_editor_window() {
    wid=
    for _ in $(seq 1 100); do
        wid=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        kill -0 "$1" 2>/dev/null || fail "the app exited early"
        sleep 0.1
    done
    [ -n "$wid" ] || fail "no window appeared"

    eval "$(xdotool getwindowgeometry --shell "$wid")"
    windowX=$X
    windowY=$Y
    # The editor fills the bottom of the window, inside a thin border; the title
    # bar and the Standalone's notification line lie above it.
    border=$(( (WIDTH - 413) / 2 ))
    editorX=$border
    editorY=$(( HEIGHT - 438 - border ))
    [ "$editorY" -ge 0 ] || fail "window $WIDTH x $HEIGHT is smaller than the editor"
    echo "window $wid at $windowX,$windowY size ${WIDTH}x$HEIGHT, editor at $editorX,$editorY"
}

point() {
    xdotool mousemove --sync $((windowX + editorX + $1)) $((windowY + editorY + $2))
}

wait_for_exit() {
    for _ in $(seq 1 50); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "$2"
}
