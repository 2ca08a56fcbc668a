#!/bin/sh
# Takes docs/splash.png, docs/main-after-split.png and docs/help.png from the real windows on a
# virtual X server, so it runs on a machine without a display and needs nobody at the keyboard;
# then the same at twice the scale (QT_SCALE_FACTOR=2) as docs/splash@2x.png and so on, to show
# that the windows keep their layout and their icons stay sharp on a high-density screen.
# Needs xvfb-run (Debian: xvfb, xauth). Usage: docs/screenshots.sh [BUILD-DIR]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-screenshots"}

cmake -S "$root" -B "$build" -G Ninja -DTAVRIN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target tavrin-screenshots

# 96 dpi: the windows' twips then come out as the pixels they were drawn for.
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" \
    env QT_QPA_PLATFORM=xcb "$build/tests/windows/tavrin-screenshots" "$root/docs"
# The same screen in twice as many pixels each way.
xvfb-run --auto-servernum --server-args="-screen 0 2048x1536x24 -dpi 96" \
    env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$build/tests/windows/tavrin-screenshots" \
    "$root/docs" @2x
