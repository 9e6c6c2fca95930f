#!/usr/bin/env bash
# What the Debian package holds, read without installing it: its fields, the
# files users and hosts look for, the bundles as complete as built, run-time
# dependencies that cover every library the binaries need, a valid desktop
# entry, and a manual page that documents every option of sornave-render.
# usage: debian-package-contents-test.sh <package.deb> <built VST3 bundle> <built LV2 bundle> <sornave-render> <product> <version>
set -euo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

[[ $# -eq 6 ]] || { echo "usage: $0 <package.deb> <VST3 bundle> <LV2 bundle> <sornave-render> <product> <version>" >&2; exit 2; }
deb=$1 built_vst3=$2 built_lv2=$3 render=$4 product=$5 version=$6
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok    $*"; }

[[ -f $deb ]] || fail "missing: $deb"
work_dir=$(mktemp -d)
trap 'rm -rf "$work_dir"' EXIT
root=$work_dir/root
dpkg-deb -x "$deb" "$root"
field() { dpkg-deb -f "$deb" "$1"; }

# --- Fields ----------------------------------------------------------------------
package=$(field Package)
[[ $package == "${product,,}" ]] || fail "Package: $package"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
[[ $(basename "$deb") == "${package}_${version}_$(field Architecture).deb" ]] || fail "file name $(basename "$deb")"
pass "$(basename "$deb"): $package $version for $(field Architecture)"

# --- The files users and hosts look for -----------------------------------------
render_name=$(basename "$render")
for path in \
    "usr/lib/vst3/$product.vst3/Contents/$(uname -m)-linux/$product.so" \
    "usr/lib/lv2/$product.lv2/manifest.ttl" \
    "usr/bin/$package" \
    "usr/bin/$render_name" \
    "usr/share/man/man1/$render_name.1.gz" \
    "usr/share/man/man1/$package.1.gz" \
    "usr/share/applications/$package.desktop" \
    "usr/share/icons/hicolor/scalable/apps/$package.svg" \
    "usr/share/doc/$package/copyright"; do
    [[ -f $root/$path ]] || fail "/$path is not in the package"
done
for program in "$package" "$render_name"; do
    [[ -x $root/usr/bin/$program ]] || fail "/usr/bin/$program is not executable"
done
owners=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '{ print $2 }' | sort -u)
[[ $owners == root/root ]] || fail "files not owned by root: $owners"
pass "the bundles, both programs, their manual pages, desktop entry, icon and copyright, owned by root"

# The bundles hold what the build made, and the plug-in descriptions as built.
same_file_lists() { diff <(cd "$1" && find . | sort) <(cd "$2" && find . | sort); }
same_file_lists "$built_vst3" "$root/usr/lib/vst3/$product.vst3" || fail "the VST3 bundle differs from the built one"
same_file_lists "$built_lv2" "$root/usr/lib/lv2/$product.lv2" || fail "the LV2 bundle differs from the built one"
for ttl in "$built_lv2"/*.ttl; do
    cmp -s "$ttl" "$root/usr/lib/lv2/$product.lv2/$(basename "$ttl")" || fail "$(basename "$ttl") differs from the built one"
done
pass "the VST3 and LV2 bundles hold every file of the built ones"

# --- Run-time dependencies ---------------------------------------------------------
# Every library a binary links must come from a package that Depends names, and
# every library it names as a string (to open it at run time) from one that
# Depends or Recommends names.
names_in() { echo " $(sed -e 's/([^)]*)//g' -e 's/[,|]/ /g' <<< "$1" | tr -s ' ') "; }
depends=$(field Depends)
depends_names=$(names_in "$depends")
recommends_names=$(names_in "$(field Recommends)")

binaries=()
while IFS= read -r -d '' file; do
    [[ $(od -An -N4 -tx1 "$file") == " 7f 45 4c 46" ]] && binaries+=("$file")
done < <(find "$root" -type f -print0)
[[ ${#binaries[@]} -gt 0 ]] || fail "no binaries in the package"
linked=$(objdump -p "${binaries[@]}" | awk '$1 == "NEEDED" { print $2 }' | sort -u)
opened=$(strings "${binaries[@]}" | grep -E '^lib[A-Za-z0-9_+-]+\.so(\.[0-9]+)+$' | sort -u)
[[ -n $linked ]] || fail "no linked library found in the binaries"

# Which installed package holds each soname: the library's file from the
# linker's cache, its package from one dpkg lookup for all of them (packages
# register libraries under /lib or /usr/lib, so ask for both).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2> /dev/null)
declare -A path_of file_of owner_of
while read -r soname path; do
    path_of[$soname]=${path_of[$soname]:-$path}
done < <(/sbin/ldconfig -p | awk -v dir="/$multiarch/" 'index($NF, dir) { print $1, $NF }')
patterns=()
for soname in $linked $opened; do
    [[ -n ${path_of[$soname]:-} ]] || fail "the binaries need $soname, which is not installed here"
    file_of[$soname]=$(basename "$(realpath "${path_of[$soname]}")")
    patterns+=("/lib/$multiarch/${file_of[$soname]}" "/usr/lib/$multiarch/${file_of[$soname]}")
done
while IFS= read -r line; do
    owner_of[${line##*/}]=${line%%:*}
done < <(dpkg-query -S "${patterns[@]}" 2> /dev/null || true)
owner() { echo "${owner_of[${file_of[$1]}]:-}"; }

for soname in $linked; do
    [[ -n $(owner "$soname") ]] || fail "no installed package holds $soname"
    [[ $depends_names == *" $(owner "$soname") "* ]] \
        || fail "the binaries link $soname from $(owner "$soname"), which Depends does not name: $depends"
done
pass "Depends covers all $(wc -w <<< "$linked") libraries the binaries link: $depends"
for soname in $opened; do
    [[ -n $(owner "$soname") ]] || fail "no installed package holds $soname"
    [[ $depends_names$recommends_names == *" $(owner "$soname") "* ]] \
        || fail "the binaries name $soname from $(owner "$soname"), which neither Depends nor Recommends names"
done
pass "Depends and Recommends cover all $(wc -w <<< "$opened") libraries named in the binaries"

# --- Desktop entry -----------------------------------------------------------------
desktop=$root/usr/share/applications/$package.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $package.desktop"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -x $root/usr/bin/$exec_program ]] || fail "the desktop entry starts '$exec_program', which the package does not hold"
compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.*" > /dev/null || fail "the desktop entry's icon '$icon' is not in the package"
[[ $(sed -n 's/^Name=//p' "$desktop") == "$product" ]] || fail "the desktop entry is named '$(sed -n 's/^Name=//p' "$desktop")'"
pass "the desktop entry is valid and starts /usr/bin/$exec_program with the icon $icon"

# --- The renderer's manual page follows its --help ---------------------------------------
manual=$(zcat "$root/usr/share/man/man1/$render_name.1.gz" | sed 's/\\-/-/g')
options=$("$render" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u)
[[ -n $options ]] || fail "$render_name --help names no options"
for option in $options; do
    grep -qF -- "$option" <<< "$manual" || fail "the manual page of $render_name lacks $option"
done
[[ $manual == *"$version"* ]] || fail "the manual page of $render_name does not name version $version"
pass "the manual page of $render_name documents all $(wc -w <<< "$options") options of its --help"

# --- Copyright ---------------------------------------------------------------------
copyright=$root/usr/share/doc/$package/copyright
[[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] \
    || fail "the copyright file is not machine-readable: $(head -n 1 "$copyright")"
grep -qx 'License: GPL-3' "$copyright" || fail "the copyright file names no GPL-3 licence"
pass "machine-readable copyright file, GPL-3"
