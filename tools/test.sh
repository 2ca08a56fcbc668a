#!/bin/sh
# Installs what is missing, builds Tavrin and runs every test.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" test
"$root/tools/build.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure --timeout 600
