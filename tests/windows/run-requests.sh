#!/usr/bin/env bash
# Runs the Windows announcement request tests: the test program on this machine
# starts the servers and runs the request runner under wine, in a fresh prefix
# inside the build folder.
# usage: run-requests.sh <test program> <sornave_request_runner.exe> <work-dir> [<gtest options>...]
set -euo pipefail

tests=$1
runner=$2
work_dir=$(mkdir -p "$3" && cd "$3" && pwd)
shift 3

[[ -f $runner ]] || { echo "missing: $runner (build the target sornave_windows first)" >&2; exit 1; }

. "$(dirname "$0")/fresh-wine-prefix.sh" "$work_dir/wineprefix"

SORNAVE_REQUEST_RUNNER=$runner SORNAVE_REQUEST_WORK_DIR=$work_dir "$tests" "$@"
