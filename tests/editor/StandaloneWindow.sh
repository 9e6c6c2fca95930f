# Shell functions for driving a Standalone window under X with xdotool; sourced
# by the end-to-end scripts, which define fail().
#
# find_editor_window <pid>: waits for the app's window and sets wid, windowX,
#   windowY, WIDTH and HEIGHT (the window) and editorX, editorY (where the
#   413 x 438 editor lies inside it).
# point <x> <y>: moves the pointer to a point in editor coordinates.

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
