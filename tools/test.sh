#!/bin/sh
# Installs what is missing, builds Tavrin and runs every test: the suite, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of each fuzz target, then the
# Windows leg: the suite cross-built for Windows and run under Wine, and the Windows packages.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" test

"$root/tools/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --timeout 600)

"$root/tools/build.sh" "$root/build-sanitize" -DTAVRIN_SANITIZE=ON
(cd "$root/build-sanitize" && ctest --output-on-failure --timeout 900)

"$root/tests/fuzz/run.sh" "${TAVRIN_FUZZ_SECONDS:-10}"

"$root/tools/windows/test.sh" "$root/build-windows"
