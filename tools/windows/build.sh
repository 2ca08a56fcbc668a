#!/bin/sh
# Cross-builds Tavrin for 64-bit Windows into build-windows/ (or the folder given as first
# argument) with Debian's mingw-w64 against Qt for Windows (tools/windows/qt.sh). Further
# arguments go to CMake. The programs are build-windows/tavrin.exe, tavrin-cli.exe and
# tavrin-bench.exe; in that folder, `cpack` makes the zip and the installer.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build-windows"}
if [ $# -gt 0 ]; then shift; fi
qt=$("$root/tools/windows/qt.sh")
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr "$@"
cmake --build "$build"
