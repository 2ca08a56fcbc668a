#!/bin/sh
# Installs, with apt-get, the Debian 12 packages Tavrin needs that are not installed yet.
# Usage: tools/install-deps.sh [build|test|bench|windows]
set -eu

build_packages="cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libssl-dev zlib1g-dev fonts-dejavu-core"
# file: CPack's Debian generator reads the programs' kinds with it. openbox: a window manager
# for the test of the windows under one. perl brings shasum and 7zip brings 7zz: the tests show
# that both read the checksum file. par2 (par2cmdline): the PAR2 client the recovery files are
# tested against.
test_packages="xvfb xauth openbox strace util-linux mount e2fsprogs clang libclang-rt-14-dev dpkg-dev file desktop-file-utils appstream perl 7zip cksfv par2"

bench_packages="hyperfine time openssl"
# The Windows program: cross-built with mingw-w64, tested under Wine, packed with NSIS, checked
# with 7-Zip and with icoutils' wrestool (its version information and manifest); fonts close to
# Windows' own for Wine.
windows_packages="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis 7zip icoutils xz-utils xvfb xauth fonts-liberation fonts-wine"

packages=$build_packages
case "${1:-build}" in
test) packages="$packages $test_packages" ;;
windows) packages="$packages $windows_packages" ;;
bench) packages="$packages $bench_packages" ;;
esac

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    # Others may be installing packages on the same machine: wait for the lock.
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    # shellcheck disable=SC2086
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $missing
fi
