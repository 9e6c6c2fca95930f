#!/usr/bin/env bash
# Cross-builds static libjpeg-turbo and libpng for 64-bit Windows from Debian's
# own source packages. Debian's JUCE always uses the system image libraries,
# and MinGW-w64 ships only zlib, so the Windows module needs these two.
#
# usage: build-image-libs.sh <work-dir> <toolchain-file> [jobs]
#   The static libraries and headers land in <work-dir>/prefix/{lib,include}.
#   A finished prefix is reused; delete <work-dir> to start again.
set -euo pipefail

work_dir=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
jobs=${3:-$(nproc)}

prefix=$work_dir/prefix
stamp=$prefix/.image-libs-done
if [[ -f $stamp ]]; then
    echo "image libraries: reusing $prefix ($(tr '\n' ' ' < "$stamp"))"
    exit 0
fi

log() { echo "image libraries: $*"; }

# apt-get source needs deb-src entries. When the machine has none, a private
# apt state inside the build folder gets them, taken from the machine's own
# Debian entries, so the machine's configuration is left as it is.
apt_opts=()
if ! apt-get source --print-uris libpng1.6 > /dev/null 2>&1; then
    apt_dir=$work_dir/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
    : > "$apt_dir/sources.list"

    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $list ]] || continue
        grep -E '^deb[[:space:]].*debian\.org' "$list" | sed -E 's/^deb([[:space:]])/deb-src\1/' \
            >> "$apt_dir/sources.list" || true
    done

    for sources in /etc/apt/sources.list.d/*.sources; do
        [[ -f $sources ]] || continue
        # deb822 stanzas are separated by blank lines; keep Debian's own.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /URIs:[^\n]*debian\.org/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
            "$sources" > "$apt_dir/sources.list.d/$(basename "$sources")"
    done

    apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
              -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
              -o "Dir::State::Lists=$apt_dir/lists"
              -o "Dir::Cache=$apt_dir/cache"
              -o "APT::Sandbox::User=$(id -un)")
    log "adding deb-src entries in $apt_dir"
    apt-get "${apt_opts[@]}" -qq update
fi

src_dir=$work_dir/src
rm -rf "$src_dir" "$prefix"
mkdir -p "$src_dir" "$prefix/lib" "$prefix/include"

# Newest version first; a mirror may lack one (the security archive's pool, say),
# so fall back to the next one it offers.
fetch_source() {
    local package=$1 version dir=$src_dir/$1
    mkdir -p "$dir"
    for version in $(apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        if (cd "$dir" && apt-get "${apt_opts[@]}" -qq source "$package=$version" > ../fetch-$package.log 2>&1); then
            log "fetched $package $version"
            return 0
        fi
        log "$package $version could not be fetched, trying an older one"
        rm -rf "${dir:?}"/*
    done
    echo "no source of $package could be fetched (see $src_dir/fetch-$package.log)" >&2
    return 1
}

fetch_source libjpeg-turbo
fetch_source libpng1.6

jpeg_src=$(find "$src_dir/libjpeg-turbo" -mindepth 1 -maxdepth 1 -type d | head -n 1)
png_src=$(find "$src_dir/libpng1.6" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[[ -d $jpeg_src && -d $png_src ]] || { echo "source packages missing in $src_dir" >&2; exit 1; }

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cross_configure() {
    cmake -S "$1" -B "$2" -G Ninja -Wno-dev \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
          "${launcher[@]}" "${@:3}" > "$2.configure.log"
}

# libjpeg-turbo: the static library only, without the SIMD code (it needs nasm).
log "building $(basename "$jpeg_src")"
cross_configure "$jpeg_src" "$work_dir/jpeg-build" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
cmake --build "$work_dir/jpeg-build" --target jpeg-static -j "$jobs" > /dev/null
cp "$work_dir/jpeg-build/libjpeg.a" "$prefix/lib/"
cp "$work_dir/jpeg-build/jconfig.h" "$jpeg_src"/{jpeglib.h,jmorecfg.h,jerror.h} "$prefix/include/"
# JUCE compiles its JPEG code with JPEG_INTERNALS, which includes jpegint.h.
cp "$jpeg_src/jpegint.h" "$prefix/include/"

# The Win32 jconfig.h skips its boolean typedef when <rpcndr.h> (pulled in by
# <windows.h>) was read first. JUCE includes jpeglib.h inside a namespace after
# <windows.h>, where the global typedef is not found, so declare it always:
# it is the same type, unsigned char.
sed -i -E '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n(typedef unsigned char boolean;)\n#endif/\1/}' \
    "$prefix/include/jconfig.h"
grep -qx 'typedef unsigned char boolean;' "$prefix/include/jconfig.h" \
    && ! grep -q '__RPCNDR_H__' "$prefix/include/jconfig.h" \
    || { echo "jconfig.h: boolean typedef not made unconditional" >&2; exit 1; }

# libpng: the static library, against MinGW's zlib.
log "building $(basename "$png_src")"
cross_configure "$png_src" "$work_dir/png-build" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF
cmake --build "$work_dir/png-build" --target png_static -j "$jobs" > /dev/null
cp "$work_dir/png-build/libpng16.a" "$prefix/lib/"
cp "$work_dir/png-build/pnglibconf.h" "$png_src"/{png.h,pngconf.h} "$prefix/include/"

{
    echo "$(basename "$jpeg_src")"
    echo "$(basename "$png_src")"
} > "$stamp"
log "done: $prefix"
