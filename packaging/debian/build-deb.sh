#!/usr/bin/env bash
# Builds the Debian package from a Release build: lays the files out in a
# staging tree as Debian wants them (stripped, root-owned, man pages and
# changelog compressed), works out the run-time dependencies from the binaries
# with dpkg-shlibdeps and packs the tree with dpkg-deb.
#
# usage: build-deb.sh --out FILE --stage DIR --package NAME --templates DIR --source DIR
#                     --vst3 BUNDLE --lv2 BUNDLE --standalone FILE --render FILE
#                     --render-summary TEXT --dlopen-depends SONAMES --dlopen-recommends SONAMES
# --templates names the folder of the configured control, copyright, changelog,
# man page and desktop entry (packaging/debian/Debian.cmake fills it). The
# --dlopen lists name the libraries that the binaries open at run time, which
# dpkg-shlibdeps cannot see: each becomes the package that holds it here.
set -euo pipefail
umask 022
trap 'echo "build-deb.sh: failed at line $LINENO" >&2' ERR

while [[ $# -gt 0 ]]; do
    case $1 in
        --out) out=$2 ;;
        --stage) stage=$2 ;;
        --package) package=$2 ;;
        --templates) templates=$2 ;;
        --source) source_dir=$2 ;;
        --vst3) vst3=$2 ;;
        --lv2) lv2=$2 ;;
        --standalone) standalone=$2 ;;
        --render) render=$2 ;;
        --render-summary) render_summary=$2 ;;
        --dlopen-depends) dlopen_depends=$2 ;;
        --dlopen-recommends) dlopen_recommends=$2 ;;
        *) echo "build-deb.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done
for name in out stage package templates source_dir vst3 lv2 standalone render render_summary \
            dlopen_depends dlopen_recommends; do
    [[ -n ${!name:-} ]] || { echo "build-deb.sh: --${name//_/-} is missing" >&2; exit 2; }
done

# The release date: the last commit's, so that the same commit packs the same
# package (dpkg-deb and help2man read SOURCE_DATE_EPOCH too).
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2> /dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
release_date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
release_day=$(date -u +%Y-%m-%d -d "@$SOURCE_DATE_EPOCH")
# The years of the work: from the first commit's to the release's.
first_year=$({ git -C "$source_dir" log --max-parents=0 --format=%cd --date=format:%Y HEAD 2> /dev/null || true; } | tail -n 1)
copyright_years=$(date -u +%Y -d "@$SOURCE_DATE_EPOCH")
[[ -z $first_year || $first_year == "$copyright_years" ]] || copyright_years="$first_year-$copyright_years"

rm -rf "$stage"
mkdir -p "$stage/DEBIAN"
usr=$stage/usr
doc=$usr/share/doc/$package

# Plug-in bundles as built: hosts find them by folder name.
install -d "$usr/lib/vst3" "$usr/lib/lv2" "$usr/bin" "$usr/share/man/man1" "$doc" \
           "$usr/share/applications" "$usr/share/icons/hicolor/scalable/apps"
cp -R --no-preserve=mode,ownership "$vst3" "$usr/lib/vst3/"
cp -R --no-preserve=mode,ownership "$lv2" "$usr/lib/lv2/"
install -m 755 "$standalone" "$usr/bin/$package"
install -m 755 "$render" "$usr/bin/$(basename "$render")"

# Debian's layout rules: plain files 644, programs 755, no symbol tables.
find "$usr" -type d -exec chmod 755 {} +
find "$usr/lib" -type f -exec chmod 644 {} +
find "$usr/lib" -type f -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
strip --remove-section=.comment --remove-section=.note "$usr/bin/"*

# Manual pages: the renderer's from its own --help, the application's written.
help2man --no-info --section=1 --name="$render_summary" --output="$usr/share/man/man1/$(basename "$render").1" "$render"
sed -e "s/%RELEASE_DAY%/$release_day/" "$templates/standalone.1" > "$usr/share/man/man1/$package.1"
sed -e "s/%RELEASE_DATE%/$release_date/" "$templates/changelog" > "$doc/changelog"
gzip -9n "$usr/share/man/man1/"*.1 "$doc/changelog"

sed -e "s/%COPYRIGHT_YEARS%/$copyright_years/" "$templates/copyright" > "$doc/copyright"
install -m 644 "$templates/standalone.desktop" "$usr/share/applications/$package.desktop"
install -m 644 "$templates/icon.svg" "$usr/share/icons/hicolor/scalable/apps/$package.svg"

# Run-time dependencies, from the libraries the binaries need. dpkg-shlibdeps
# wants a debian/control to exist, so it runs in a scratch folder with one.
elf_files=()
while IFS= read -r -d '' file; do
    [[ $(od -An -N4 -tx1 "$file") == " 7f 45 4c 46" ]] && elf_files+=("$(realpath "$file")")
done < <(find "$usr" -type f -print0)
shlibs_dir=$(mktemp -d)
trap 'rm -rf "$shlibs_dir"' EXIT
mkdir "$shlibs_dir/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" > "$shlibs_dir/debian/control"
depends=$(cd "$shlibs_dir" && dpkg-shlibdeps -O "${elf_files[@]/#/-e}" 2> "$shlibs_dir/warnings" \
              | sed -n 's/^shlibs:Depends=//p') \
    || { cat "$shlibs_dir/warnings" >&2; exit 1; }
[[ -n $depends ]] || { echo "build-deb.sh: dpkg-shlibdeps found no dependencies" >&2; cat "$shlibs_dir/warnings" >&2; exit 1; }

# The package that holds a library of this architecture, found by its soname.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2> /dev/null)
packages_of_sonames() {    # sonames...: "package, package, ..."
    local soname path file owner list=()
    for soname in "$@"; do
        path=$(/sbin/ldconfig -p | awk -v soname="$soname" -v dir="/$multiarch/" \
                   '$1 == soname && index($NF, dir) && path == "" { path = $NF } END { print path }')
        # Packages register a library under /lib or /usr/lib, whichever they
        # ship it in: ask for both.
        owner=
        if [[ -n $path ]]; then
            file=$(basename "$(realpath "$path")")
            owner=$({ dpkg-query -S "/lib/$multiarch/$file" "/usr/lib/$multiarch/$file" 2> /dev/null || true; } | sed -n 1p)
        fi
        [[ -n $owner ]] || { echo "build-deb.sh: no installed package holds $soname; install it to build the package" >&2; exit 1; }
        list+=("${owner%%:*}")
    done
    local IFS=,
    sed 's/,/, /g' <<< "${list[*]}"
}
read -r -a sonames <<< "$dlopen_depends"
depends="$depends, $(packages_of_sonames "${sonames[@]}")"
read -r -a sonames <<< "$dlopen_recommends"
recommends=$(packages_of_sonames "${sonames[@]}")

installed_size=$(du -s -k --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
{
    sed -n '/^Description:/q;p' "$templates/control"
    echo "Installed-Size: $installed_size"
    echo "Depends: $depends"
    echo "Recommends: $recommends"
    sed -n '/^Description:/,$p' "$templates/control"
} > "$stage/DEBIAN/control"

(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# Pack under a temporary name: a failed build leaves no package behind.
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out.partial" > /dev/null
mv "$out.partial" "$out"
echo "build-deb.sh: $(basename "$out"), $(du -k "$out" | cut -f1) KiB, Depends: $depends"
