#!/bin/sh
# Installs what is missing, builds Tavrin and runs every test: the suite, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of each fuzz target, then the
# Windows leg: the suite cross-built for Windows and run under Wine, and the Windows packages.
# The Windows leg needs Qt for Windows: the prebuilt archive beside the tree, or one made before
# by tools/windows/qt.sh. Without it the leg is skipped, with a line that says so, since making
# Qt takes an hour; with TAVRIN_REQUIRE_WINDOWS=1 (as CI runs it) a missing Qt is a failure,
# reported before anything else runs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
windows_leg=true
if ! "$root/tools/windows/qt.sh" --at-hand; then
    windows_leg=false
    if [ "${TAVRIN_REQUIRE_WINDOWS:-0}" = 1 ]; then
        echo "FAIL: the Windows leg needs Qt for Windows: there is no ../shared/toolchains/qt-6.4.2-mingw-w64.tar.xz beside the tree, and tools/windows/qt.sh has made none" >&2
        exit 1
    fi
fi
"$root/tools/install-deps.sh" test

"$root/tools/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --timeout 600)

"$root/tools/build.sh" "$root/build-sanitize" -DTAVRIN_SANITIZE=ON
(cd "$root/build-sanitize" && ctest --output-on-failure --timeout 900)

"$root/tests/fuzz/run.sh" "${TAVRIN_FUZZ_SECONDS:-10}"

if $windows_leg; then
    "$root/tools/install-deps.sh" windows
    "$root/tools/windows/test.sh" "$root/build-windows"
else
    echo "Windows leg skipped: no Qt for Windows at hand. To run it, make Qt once with 'tools/install-deps.sh windows && tools/windows/qt.sh' (about an hour), then run tools/test.sh again."
fi
