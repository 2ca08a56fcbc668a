#!/bin/sh
# The Windows leg of the tests: cross-builds Tavrin and its tests for Windows, runs every test
# under Wine (each test program through tools/windows/wine-test.sh), then makes the zip and the
# installer and tries them under Wine (packaging/check-windows-package.sh, the test
# windows-package).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build-windows"}
"$root/tools/windows/build.sh" "$build"
cd "$build"
ctest --output-on-failure --timeout 900 -j2
