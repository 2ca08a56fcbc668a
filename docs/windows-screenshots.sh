#!/bin/sh
# Takes docs/windows-splash.png, -main-after-split.png, -main-after-join.png and -help.png from
# the Windows program as Wine draws it on a virtual X server: in a Wine desktop of its own, so the
# window frames are Windows' own, with Wine's Windows fonts and Liberation fonts. Needs the
# packages of `tools/install-deps.sh windows`. Usage: docs/windows-screenshots.sh [BUILD-DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-windows"}

"$root/tools/windows/build.sh" "$build" >/dev/null
cmake --build "$build" --target tavrin-screenshots

qt=$("$root/tools/windows/qt.sh")
runtime="$build/mingw-runtime"
export WINEPREFIX="$build/wineprefix-screenshots"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPATH="Z:$(echo "$qt/bin" | tr / '\\');Z:$(echo "$runtime" | tr / '\\')"
export XDG_CONFIG_HOME="$build/screenshots-xdg/config" XDG_DATA_HOME="$build/screenshots-xdg/data"
out="$build/screenshots"
rm -rf "$out"
mkdir -p "$out"

# Wine's own Windows fonts (Tahoma for the dialogs, Marlett for the frame's buttons) go where
# Windows keeps its fonts. Verdana, Tavrin's font, is not free: DejaVu Sans, drawn after the same
# model, stands in for it, and the Liberation fonts, of the same metrics, for Windows' core fonts.
wineboot -i >/dev/null 2>&1
wineserver -w
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
for font in 'Verdana=DejaVu Sans' 'Arial=Liberation Sans' 'Times New Roman=Liberation Serif' \
    'Courier New=Liberation Mono'; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${font%%=*}" /d "${font#*=}" /f \
        >/dev/null 2>&1
done
wineserver -w

# 96 dpi, as the windows' twips were drawn for.
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -dpi 96" sh -c "
    wine explorer /desktop=Tavrin,1024x768 '$build/tavrin-screenshots.exe' 'Z:$out'
    status=\$?
    wineserver -k
    exit \$status"
for shot in splash main-after-split main-after-join main-presets help; do
    cp "$out/$shot.png" "$root/docs/windows-$shot.png"
    echo "docs/windows-$shot.png"
done
