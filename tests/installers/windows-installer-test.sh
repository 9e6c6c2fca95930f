#!/usr/bin/env bash
# The Windows installer under wine, in a fresh prefix, the way a user meets it:
# its version resource, a silent install, the module loaded from the standard
# VST3 folder by the probe, the program-list entry, an install over an older
# install, and a silent uninstall that leaves nothing of ours behind.
# usage: windows-installer-test.sh <setup.exe> <built bundle> <probe.exe> <work dir> <product> <company> <version>
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

[[ $# -eq 7 ]] || { echo "usage: $0 <setup.exe> <built bundle> <probe.exe> <work dir> <product> <company> <version>" >&2; exit 2; }
installer=$1 built_bundle=$2 probe=$3 product=$5 company=$6 version=$7
work_dir=$(mkdir -p "$4" && cd "$4" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

for file in "$installer" "$probe"; do
    [[ -f $file ]] || { echo "missing: $file (build the target sornave_windows first)" >&2; exit 1; }
done
[[ -d $built_bundle ]] || { echo "missing: $built_bundle" >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok    $*"; }

. "$here/../windows/fresh-wine-prefix.sh" "$work_dir/wineprefix"

drive_c=$WINEPREFIX/drive_c
vst3_folder_windows='C:\Program Files\Common Files\VST3'
module_windows="$vst3_folder_windows\\$product.vst3\\Contents\\x86_64-win\\$product.vst3"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"

# Waits until every program of the prefix has ended, the copy of itself that
# an uninstaller starts and does not wait for included, and the registry is
# saved. (A setup program and reg end before wine returns.)
settle() { wineserver -w; }

files_under() { (cd "$1" && find . -type f | sort); }

unix_path() { realpath -m "$(wine winepath -u "$1" 2> /dev/null | tr -d '\r')"; }

registry_value() {    # name: the value of the program-list entry, or nothing
    { wine reg query "$uninstall_key" /v "$1" 2> /dev/null || true; } | tr -d '\r' \
        | sed -n "s/^ *$1 \{4\}REG_[A-Z_]* \{4\}//p"
}

# --- The version resource names what the module's names -----------------------
facts_of() { python3 "$here/pe_facts.py" "$1"; }
installer_facts=$(facts_of "$installer")
module_facts=$(facts_of "$built_bundle/Contents/x86_64-win/$product.vst3")
fact() { sed -n "s/^$1=//p" <<< "$2"; }

[[ $(fact Machine "$installer_facts") == x86_64 ]] || fail "the installer is not a 64-bit program: $(fact Machine "$installer_facts")"
for field in CompanyName ProductName ProductVersion; do
    [[ $(fact $field "$installer_facts") == "$(fact $field "$module_facts")" ]] \
        || fail "installer $field '$(fact $field "$installer_facts")' differs from the module's '$(fact $field "$module_facts")'"
done
[[ $(fact CompanyName "$installer_facts") == "$company" ]] || fail "installer CompanyName: $(fact CompanyName "$installer_facts")"
[[ $(fact ProductName "$installer_facts") == "$product" ]] || fail "installer ProductName: $(fact ProductName "$installer_facts")"
[[ $(fact ProductVersion "$installer_facts") == "$version" ]] || fail "installer ProductVersion: $(fact ProductVersion "$installer_facts")"
[[ $(fact FixedFileVersion "$installer_facts") == "$version.0" ]] || fail "installer file version: $(fact FixedFileVersion "$installer_facts")"
pass "64-bit installer; version resource names $company, $product $version, as the module's does"

# --- A fresh prefix, and what it holds before we install -----------------------
wineboot -i > /dev/null 2>&1
settle
files_under "$drive_c" > "$work_dir/files-before"
(cd "$drive_c" && find . -type d | sort) > "$work_dir/dirs-before"

install_silently() {
    wine "$installer" /S || fail "silent install exited with $?"
}

# The files that the install added: exactly the built bundle's files, each the
# same as built, in the standard VST3 folder, and the uninstaller.
check_installed_files() {
    local uninstaller_windows uninstaller
    uninstaller_windows=$(registry_value UninstallString)
    uninstaller_windows=${uninstaller_windows#\"}
    uninstaller_windows=${uninstaller_windows%\"}
    [[ -n $uninstaller_windows ]] || fail "the program-list entry has no UninstallString"
    uninstaller=$(unix_path "$uninstaller_windows")
    [[ -f $uninstaller ]] || fail "UninstallString names no file: $uninstaller_windows"

    local bundle_unix
    bundle_unix=$(unix_path "$vst3_folder_windows\\$product.vst3")
    {
        files_under "$built_bundle" | sed "s|^\./|./${bundle_unix#"$drive_c/"}/|"
        echo "./${uninstaller#"$drive_c/"}"
        cat "$work_dir/files-before"
    } | sort > "$work_dir/files-expected"
    files_under "$drive_c" > "$work_dir/files-installed"
    diff "$work_dir/files-expected" "$work_dir/files-installed" > "$work_dir/files-diff" \
        || fail "installed files differ from the bundle plus the uninstaller (< expected, > found):
$(cat "$work_dir/files-diff")"
    diff -r "$built_bundle" "$bundle_unix" > /dev/null || fail "the installed bundle differs from the built one"
    pass "$1: the bundle, as built, in $vst3_folder_windows\\$product.vst3, and the uninstaller"
}

check_program_list_entry() {
    local name expected value uninstall
    for name in DisplayName DisplayVersion Publisher; do
        case $name in
            DisplayName) expected=$product ;;
            DisplayVersion) expected=$version ;;
            Publisher) expected=$company ;;
        esac
        value=$(registry_value $name)
        [[ $value == "$expected" ]] || fail "$1: $uninstall_key $name is '$value', not '$expected'"
    done
    uninstall=$(registry_value UninstallString)
    [[ $(registry_value QuietUninstallString) == "$uninstall /S" ]] \
        || fail "$1: QuietUninstallString is '$(registry_value QuietUninstallString)'"
    pass "$1: the program-list entry names $product $version by $company, with its silent uninstall"
}

probe_standard_path() {
    wine "$probe" "$module_windows" > "$work_dir/probe-$1.log" 2>&1 \
        || fail "$1: the probe failed on the installed module:
$(grep -v '^ok' "$work_dir/probe-$1.log")"
    pass "$1: the probe loads $module_windows ($(tail -n 1 "$work_dir/probe-$1.log" | tr -d '\r'))"
}

# --- Install -----------------------------------------------------------------
install_silently
check_installed_files "install"
check_program_list_entry "install"
probe_standard_path "install"

# --- Install over an older install --------------------------------------------
# An older version's bundle may hold files this one does not have, and its
# entry names its own version.
bundle_contents=$(unix_path "$vst3_folder_windows\\$product.vst3\\Contents")
mkdir -p "$bundle_contents/Resources"
echo "left by an older version" > "$bundle_contents/Resources/moduleinfo.json"
echo "left by an older version" > "$bundle_contents/x86_64-win/$product.vst3"
wine reg add "$uninstall_key" /v DisplayVersion /d 0.0.1 /f > /dev/null 2>&1
install_silently
check_installed_files "upgrade"
check_program_list_entry "upgrade"
probe_standard_path "upgrade"

# --- Uninstall -----------------------------------------------------------------
uninstaller_windows=$(registry_value UninstallString)
uninstaller_windows=${uninstaller_windows#\"}
uninstaller_windows=${uninstaller_windows%\"}
wine "$uninstaller_windows" /S || fail "silent uninstall exited with $?"
settle
if wine reg query "$uninstall_key" > /dev/null 2>&1; then
    fail "the program-list entry $uninstall_key is still there"
fi
# The uninstaller runs from a copy in the temporary folder, which Windows
# deletes at the next restart; restart the prefix, then compare with the
# prefix as it was before the install.
wineboot -r > /dev/null 2>&1
settle
files_under "$drive_c" > "$work_dir/files-after"
diff "$work_dir/files-before" "$work_dir/files-after" > "$work_dir/files-diff" \
    || fail "the uninstall left files behind or removed others (< before install, > after uninstall):
$(cat "$work_dir/files-diff")"
# Folders left: only empty ones, in a user's temporary folder, and the VST3
# folder that every VST3 installer shares.
vst3_folder=$(unix_path "$vst3_folder_windows")
left_folders=$(
    (cd "$drive_c" && find . -type d | sort) | comm -13 "$work_dir/dirs-before" - | while read -r dir; do
        [[ ($dir == ./users/*/Temp/* || $drive_c/${dir#./} == "$vst3_folder") && -z $(ls -A "$drive_c/$dir") ]] \
            || echo "$dir"
    done)
[[ -z $left_folders ]] || fail "the uninstall left these folders:
$left_folders"
if grep -qiF -e "$product" -e "$company" "$WINEPREFIX"/*.reg; then
    fail "the registry still names $product or $company:
$(grep -iF -e "$product" -e "$company" "$WINEPREFIX"/*.reg)"
fi
pass "uninstall: no file, folder or registry entry of ours is left"
