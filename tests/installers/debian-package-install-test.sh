#!/usr/bin/env bash
# Installs the Debian package system-wide with apt-get, checks it the way users
# and hosts meet it (lv2ls, a JUCE scan of /usr/lib/vst3, sornave-render from
# PATH, the menu entry's program opening its window), purges it and checks that
# nothing of it is left. The machine is left as it was found: the package, and
# any package it pulled in, are purged again whatever happens. Needs root; without it, or when a package of the same name
# or files at its paths are already there, it exits 77 (skipped) and says why.
# usage: debian-package-install-test.sh <package.deb> <vst3_folder_scan> <LV2 URI> <product> <company> <version>
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# --window-of PROGRAM HOME: starts PROGRAM with that home on the current X
# display and prints the name of the first window it shows (within 15 s).
if [[ ${1:-} == --window-of ]]; then
    export HOME=$3 XDG_CONFIG_HOME=$3/.config
    "$2" > "$3/app.log" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2> /dev/null || true' EXIT
    for _ in $(seq 150); do
        window=$(xdotool search --onlyvisible --pid "$pid" 2> /dev/null | sed -n 1p || true)
        [[ -n $window ]] && { xdotool getwindowname "$window"; exit 0; }
        kill -0 "$pid" 2> /dev/null || { echo "exited early: $(cat "$3/app.log")" >&2; exit 1; }
        sleep 0.1
    done
    echo "no window within 15 s" >&2
    exit 1
fi

[[ $# -eq 6 ]] || { echo "usage: $0 <package.deb> <vst3_folder_scan> <LV2 URI> <product> <company> <version>" >&2; exit 2; }
deb=$(realpath "$1") scan=$2 lv2_uri=$3 product=$4 company=$5 version=$6
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok    $*"; }

[[ -f $deb ]] || fail "missing: $deb"
package=$(dpkg-deb -f "$deb" Package)
[[ $(id -u) -eq 0 ]] || skip "installing $package system-wide needs root (CI runs the tests as root)"

# One run at a time on this machine: other checkouts run this test too.
exec 9> /run/lock/sornave-debian-package-test.lock
flock -w 1200 9 || fail "another run of this test holds /run/lock/sornave-debian-package-test.lock"

is_installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2> /dev/null | grep -x installed > /dev/null; }
is_known() { [[ -n $(dpkg-query -W -f='${db:Status-Status}' "$1" 2> /dev/null | grep -vx not-installed) ]]; }
if is_known "$package"; then
    skip "a $package package is already on this machine ($(dpkg-query -W -f='${Version} ${db:Status-Status}' "$package")); this test leaves it alone"
fi

# The package's paths; none of its files may be there before (they would be
# someone else's, and a purge would take them).
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^$' | grep -vx /)
for path in "${paths[@]}"; do
    [[ -d $path || ! -e $path ]] || skip "$path is already there and not from a package of ours; this test does not overwrite it"
done
new_dirs=()
for path in "${paths[@]}"; do
    [[ -e $path ]] || new_dirs+=("$path")
done

work_dir=$(mktemp -d)
dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n' | awk '$1 == "installed" { print $2 }' | sort > "$work_dir/packages-before"

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600 "$@" > "$work_dir/apt.log" 2>&1 \
        || { cat "$work_dir/apt.log" >&2; return 1; }
}

restore() {
    if is_known "$package"; then
        apt_get purge "$package" || echo "could not purge $package: remove it by hand" >&2
    fi
    # Folders the package made and left (a failed purge): our bundles go
    # whole, other folders only when empty. Deepest first.
    local index dir
    for ((index = ${#new_dirs[@]} - 1; index >= 0; index--)); do
        dir=${new_dirs[index]}
        [[ -d $dir ]] || continue
        case $dir in
            */"$product".vst3 | */"$product".lv2) rm -rf "$dir" ;;
            *) rmdir "$dir" 2> /dev/null || true ;;
        esac
    done
    # Whatever the install pulled in goes too.
    local added
    added=$(dpkg-query -W -f='${db:Status-Status} ${binary:Package}\n' | awk '$1 == "installed" { print $2 }' | sort \
                | comm -13 "$work_dir/packages-before" - | tr '\n' ' ')
    if [[ -n $added ]]; then
        echo "purging what the install pulled in: $added"
        # shellcheck disable=SC2086
        apt_get purge $added || echo "could not purge $added: remove them by hand" >&2
    fi
    rm -rf "$work_dir"
}
trap restore EXIT

# apt reads local packages as its unprivileged user: give it a readable copy.
chmod 755 "$work_dir"
cp "$deb" "$work_dir/"
started=$(date +%s.%N)
apt_get install "$work_dir/$(basename "$deb")" || fail "apt-get install ./$(basename "$deb") failed"
is_installed "$package" || fail "$package is not installed after apt-get install"
[[ $(dpkg-query -W -f='${Version}' "$package") == "$version" ]] || fail "installed version $(dpkg-query -W -f='${Version}' "$package")"
pass "apt-get install ./$(basename "$deb")"

# Every file of the package is where the package says, and every program and
# plug-in finds the libraries it needs.
for path in "${paths[@]}"; do
    [[ -e $path ]] || fail "$path is missing after the install"
    if [[ -f $path && $(od -An -N4 -tx1 "$path") == " 7f 45 4c 46" ]]; then
        missing=$(ldd "$path" | grep 'not found' || true)
        [[ -z $missing ]] || fail "$path: libraries not found: $missing"
    fi
done
pass "${#paths[@]} paths in place; every binary finds its libraries"

LV2_PATH=/usr/lib/lv2 lv2ls | grep -xF "$lv2_uri" > /dev/null || fail "lv2ls does not list $lv2_uri in /usr/lib/lv2:
$(LV2_PATH=/usr/lib/lv2 lv2ls)"
pass "lv2ls lists $lv2_uri"

# Other plug-ins in the folder may fail to load; only ours counts here.
scan_output=$("$scan" /usr/lib/vst3 || true)
[[ $scan_output != *"failed"$'\t'"/usr/lib/vst3/$product.vst3"* ]] || fail "the VST3 scan could not read $product:
$scan_output"
ours=$(awk -F'\t' -v name="$product" '$1 == name' <<< "$scan_output")
[[ $(wc -l <<< "$ours") -eq 1 && -n $ours ]] || fail "the VST3 scan found no single $product:
$scan_output"
IFS=$'\t' read -r name maker found_version category file instance <<< "$ours"
[[ $maker == "$company" && $found_version == "$version" ]] || fail "the VST3 scan found $name by '$maker', version '$found_version'"
[[ $file == /usr/lib/vst3/"$product".vst3* ]] || fail "the VST3 scan found $product at $file"
[[ $instance == "instance ok" ]] || fail "the scanned $product does not load: $instance"
pass "JUCE's scan of /usr/lib/vst3 finds $name $found_version by $maker ($category) and runs it"

render_path=$(env -i PATH=/usr/local/bin:/usr/bin:/bin bash -c 'command -v sornave-render') || fail "sornave-render is not on PATH"
[[ $render_path == /usr/bin/sornave-render ]] || fail "sornave-render on PATH is $render_path, not the package's"
render_version=$(cd / && env -i PATH=/usr/local/bin:/usr/bin:/bin sornave-render --version) || fail "sornave-render --version failed"
[[ $render_version == *"$version"* ]] || fail "sornave-render --version says '$render_version'"
pass "sornave-render --version from PATH: $render_version"
# The menu entry starts the standalone application, which opens its window.
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "/usr/share/applications/$package.desktop")
[[ $(env -i PATH=/usr/local/bin:/usr/bin:/bin bash -c "command -v '$program'") == /usr/bin/"$program" ]] \
    || fail "the menu entry starts '$program', which is not the package's"
mkdir "$work_dir/home"
if [[ -n ${DISPLAY:-} ]]; then
    window=$("$0" --window-of "$program" "$work_dir/home") || fail "$program from the menu entry opens no window"
else
    window=$(xvfb-run -a "$0" --window-of "$program" "$work_dir/home") || fail "$program from the menu entry opens no window"
fi
[[ $window == "$product" ]] || fail "$program opens a window named '$window'"
pass "the menu entry starts $program, which opens its window \"$window\""

echo "installed for $(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s"

# --- Purge ---------------------------------------------------------------------
apt_get purge "$package" || fail "apt-get purge $package failed"
is_known "$package" && fail "dpkg still knows $package after the purge: $(dpkg-query -W -f='${db:Status-Status}' "$package")"
left=()
for path in "${paths[@]}"; do
    if [[ -d $path ]]; then
        # A folder stays only when it was there before, shared with others.
        for new_dir in "${new_dirs[@]}"; do
            [[ $path == "$new_dir" ]] && left+=("$path/")
        done
    elif [[ -e $path || -L $path ]]; then
        left+=("$path")
    fi
done
[[ ${#left[@]} -eq 0 ]] || fail "apt-get purge left: ${left[*]}"
pass "apt-get purge $package leaves none of its files or folders"
