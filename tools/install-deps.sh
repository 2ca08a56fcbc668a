#!/bin/sh
# Installs, with apt-get, the Debian 12 packages Tavrin needs that are not installed yet.
# Usage: tools/install-deps.sh [build|test|bench]
set -eu

build_packages="cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libssl-dev fonts-dejavu-core"
# perl brings shasum and 7zip brings 7zz: the tests show that both read the checksum file.
test_packages="xvfb xauth strace util-linux clang libclang-rt-14-dev dpkg-dev desktop-file-utils appstream perl 7zip"

bench_packages="hyperfine time openssl"

packages=$build_packages
case "${1:-build}" in
test) packages="$packages $test_packages" ;;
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
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi
