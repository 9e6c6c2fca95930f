# shellcheck shell=bash
# Sourced by the scripts that run our Windows programs under wine: a fresh,
# quiet prefix in the given folder, without a display (wine then runs
# everything but windows), and its wine server stopped when the script ends.
# usage: . fresh-wine-prefix.sh <prefix folder>
export WINEPREFIX=$1
export WINEDEBUG=-all
# No Mono or Gecko installers in a new prefix: our programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"

# Stop this prefix's wine server when done, so that the next run starts clean.
trap 'wineserver -k 2> /dev/null || true' EXIT
