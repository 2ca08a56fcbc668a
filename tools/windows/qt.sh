#!/bin/sh
# Prints the folder of Qt for Windows (Qt 6.4.2, cross-built with mingw-w64), making it first when
# it is missing: from a prebuilt archive when there is one, otherwise from Debian's own qt6-base
# source package (about an hour on two cores).
#
# Usage: tools/windows/qt.sh [--fetch-only | --at-hand]
#   --fetch-only  only fetch Debian's source package into the cache and print where it is.
#   --at-hand     make nothing; succeed when Qt is made already or the prebuilt archive is there.
# Environment:
#   TAVRIN_QT_CACHE    where Qt is unpacked or built (default: build-windows-qt/ in the tree)
#   TAVRIN_QT_ARCHIVE  the prebuilt archive (default: ../shared/toolchains/ beside the tree)
# Needs, to build: g++-mingw-w64-x86-64-posix, qt6-base-dev-tools (the host tools of the same
# version), cmake, ninja-build, xz-utils.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
version=6.4.2
name="qt-$version-mingw-w64"
cache=${TAVRIN_QT_CACHE:-"$root/build-windows-qt"}
archive=${TAVRIN_QT_ARCHIVE:-"$root/../shared/toolchains/$name.tar.xz"}
prefix="$cache/$name"

fetch_only=false
[ "${1:-}" = --fetch-only ] && fetch_only=true

if [ "${1:-}" = --at-hand ]; then
    [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] || [ -f "$archive" ]
    exit
fi
if ! $fetch_only && [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$cache"

if ! $fetch_only && [ -f "$archive" ]; then
    echo "Unpacking $archive" >&2
    rm -rf "$prefix"
    tar -C "$cache" -xJf "$archive"
    [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] || {
        echo "$archive holds no $name/" >&2
        exit 1
    }
    echo "$prefix"
    exit 0
fi

# Debian's source package, through a private apt configuration whose one deb-src entry is made
# from the machine's own apt sources: the machine's sources stay as they are.
work="$cache/source"
apt="$work/apt"
mkdir -p "$apt/lists/partial" "$apt/sources"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/debian.sources | head -n 1)
    suite=$(sed -n 's/^Suites:[[:space:]]*//p' /etc/apt/sources.list.d/debian.sources |
        head -n 1 | cut -d ' ' -f 1)
else
    line=$(grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        grep -v security | head -n 1)
    uri=$(echo "$line" | sed 's/^deb \(\[[^]]*\] \)\{0,1\}//' | cut -d ' ' -f 1)
    suite=$(echo "$line" | sed 's/^deb \(\[[^]]*\] \)\{0,1\}//' | cut -d ' ' -f 2)
fi
[ -n "$uri" ] && [ -n "$suite" ] || {
    echo "Cannot tell the machine's Debian mirror from its apt sources" >&2
    exit 1
}
printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$uri" "$suite" /usr/share/keyrings/debian-archive-keyring.gpg >"$apt/sources/debian-src.sources"
set -- -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources" \
    -o Dir::State::Lists="$apt/lists" -o DPkg::Lock::Timeout=900
echo "Fetching Debian's qt6-base source" >&2
apt-get "$@" update >&2
(cd "$work" && apt-get "$@" source --download-only "qt6-base=$version+dfsg-10") >&2
orig="$work/qt6-base_$version+dfsg.orig.tar.xz"
[ -f "$orig" ] || {
    echo "apt-get fetched no $orig" >&2
    exit 1
}
if $fetch_only; then
    echo "$orig"
    exit 0
fi

echo "Building Qt $version for Windows into $prefix; this takes about an hour" >&2
rm -rf "$work/src" "$work/build"
mkdir -p "$work/src"
tar -C "$work/src" -xJf "$orig"
src="$work/src/qtbase-everywhere-src-$version"
# Qt 6.4.2's Windows platform plugin does not compile without OpenGL unless its dynamic-GL code
# is left out too.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$src/src/plugins/platforms/windows/qwindowswindow.cpp"
# Debian's source drops the third-party wintab headers, hence no tablet events.
cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_openssl=OFF -DFEATURE_tabletevent=OFF >&2
cmake --build "$work/build" >&2
rm -rf "$prefix"
cmake --install "$work/build" >&2
x86_64-w64-mingw32-strip --strip-unneeded "$prefix"/bin/*.dll "$prefix"/plugins/*/*.dll 2>/dev/null ||
    true
rm -rf "$work/src" "$work/build"
echo "$prefix"
