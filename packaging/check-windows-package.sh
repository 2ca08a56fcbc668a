#!/bin/bash
# Checks Tavrin for Windows as users get it, under Wine, from a cross build folder:
#  - cpack makes the zip and the installer;
#  - the zip holds tavrin.exe and exactly the DLLs it needs, and tavrin.exe carries its icon;
#  - the zip's program, unpacked into a folder of its own, starts and keeps its pictures beside
#    itself;
#  - the installer installs silently under Program Files, with a Start-menu entry, an uninstaller
#    and an entry in "Apps & features";
#  - the installed program starts, keeps its pictures in the user's application data folder and
#    writes nothing under Program Files;
#  - the uninstaller takes all of that away again, leaving only the user's pictures.
# The programs run on a virtual X server in a Wine prefix of their own.
#
# Usage: packaging/check-windows-package.sh BUILD-DIR
# Exit status: 0 passed, 1 failed, 77 skipped (a needed tool is missing).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD-DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "== $*"; }
# Waits until every program of the prefix has ended.
settle() { timeout 300 wineserver -w || fail "Wine's programs did not end within five minutes"; }

for tool in wine wineserver 7zz makensis xvfb-run; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (Debian: wine, wine64, 7zip, nsis, xvfb)"
        exit 77
    fi
done
cpack_bin=$(sed -n 's/^CMAKE_CPACK_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -f "$build/tavrin.exe" ] || fail "$build/tavrin.exe has not been built"

work="$build/windows-package-check"
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko, and no menu entries on the Linux desktop for what the installer adds.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Whatever Wine would write for the Linux desktop stays in the work folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY
server_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

step "cpack: the zip and the installer"
(cd "$build" && "$cpack_bin" -G "ZIP;NSIS") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
package="tavrin-$version-win64"
zip="$build/$package.zip"
installer="$build/$package.exe"
[ -f "$zip" ] && [ -f "$installer" ] || fail "cpack made no $package.zip or $package.exe"

step "what the zip holds"
7zz l -slt "$zip" | sed -n 's/^Path = //p' | grep -v '\.zip$' | sed "s|^$package/||" |
    grep -v "^$package\$" | sort >"$work/zip-files"
sort >"$work/expected-files" <<EOF
Qt6Core.dll
Qt6Gui.dll
Qt6Widgets.dll
imageformats
imageformats/qgif.dll
libgcc_s_seh-1.dll
libstdc++-6.dll
libwinpthread-1.dll
platforms
platforms/qwindows.dll
styles
styles/qwindowsvistastyle.dll
tavrin-cli.exe
tavrin.exe
EOF
diff "$work/expected-files" "$work/zip-files" || fail "the zip holds other files than expected"

step "the program's icon"
7zz l "$build/tavrin.exe" | grep -q '\.rsrc[/\\]ICON[/\\]' || fail "tavrin.exe carries no icon"

step "a Wine prefix and a virtual X server"
wineboot -i >/dev/null 2>&1
settle
display=:$((90 + RANDOM % 100))
while [ -e "/tmp/.X${display#:}-lock" ]; do display=:$((90 + RANDOM % 100)); done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server_pid=$!
export DISPLAY=$display

drive_c="$WINEPREFIX/drive_c"
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
appdata_unix=$(winepath -u "$appdata" 2>/dev/null)
[ -n "$appdata_unix" ] || fail "Wine names no application data folder"

# Starts a Tavrin and waits, up to two minutes, until its four pictures are in FOLDER; then ends
# it. The pictures are what a started Tavrin writes first, from its splash.
run_until_pictures() {
    local program=$1 folder=$2 log=$3
    wine "$program" >"$log" 2>&1 &
    local pid=$! waited=0
    while [ $waited -lt 120 ]; do
        if [ -f "$folder/B.aaa" ] && [ -f "$folder/G.aaa" ] && [ -f "$folder/R.aaa" ] &&
            [ -f "$folder/Y.aaa" ]; then
            wineserver -k
            wait "$pid" 2>/dev/null || true
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            cat "$log"
            fail "$program ended without writing its pictures into $folder"
        fi
        sleep 1
        waited=$((waited + 1))
    done
    wineserver -k
    cat "$log"
    fail "$program wrote no pictures into $folder within two minutes"
}

step "the zip's program from a folder of its own"
7zz x -o"$drive_c/Tools" "$zip" >/dev/null
portable="$drive_c/Tools/$package"
run_until_pictures "$portable/tavrin.exe" "$portable" "$work/portable.log"
[ ! -e "$appdata_unix/Tavrin" ] || fail "the zip's program wrote into $appdata_unix/Tavrin"
step "the zip's tavrin-cli.exe, a console program"
# Subsystem 3 is the Windows console; 2 would be a window program that no console waits for.
subsystem=$(x86_64-w64-mingw32-objdump -p "$portable/tavrin-cli.exe" 2>/dev/null |
    sed -n 's/^Subsystem[[:space:]]*0*\([0-9]*\).*/\1/p')
[ "$subsystem" = 3 ] || fail "tavrin-cli.exe is not a console program (subsystem '$subsystem')"
cli_version=$(wine "$portable/tavrin-cli.exe" --version 2>/dev/null | tr -d '\r')
[ "$cli_version" = "tavrin-cli (Tavrin) $version" ] ||
    fail "the zip's tavrin-cli.exe --version said '$cli_version'"
rm -rf "$drive_c/Tools"

step "silent install"
wine "$installer" /S
settle
installed="$drive_c/Program Files/Tavrin"
[ -f "$installed/tavrin.exe" ] || fail "nothing installed under Program Files"
(cd "$installed" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed-files"
(grep -v '/$' "$work/expected-files" | grep '\.' ; echo Uninstall.exe) | sort >"$work/expected-installed"
diff "$work/expected-installed" "$work/installed-files" || fail "the installer put other files"
menu=$(find "$drive_c" -path '*Start Menu/Programs/Tavrin/Tavrin.lnk' | head -n 1)
[ -n "$menu" ] || fail "no Start-menu entry"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin'
wine reg query "$key" /v UninstallString 2>/dev/null | grep -q 'Uninstall.exe' ||
    fail "not registered in Apps & features ($key)"
wine reg query "$key" /v DisplayName 2>/dev/null | grep -q 'Tavrin' || fail "no display name"

step "the installed program keeps its pictures in the user's application data"
touch "$work/before-start"
run_until_pictures "$installed/tavrin.exe" "$appdata_unix/Tavrin" "$work/installed.log"
written=$(find "$installed" -newer "$work/before-start")
[ -z "$written" ] || fail "the installed program wrote under Program Files: $written"
for picture in B G R Y; do
    [ ! -e "$installed/$picture.aaa" ] || fail "$picture.aaa is under Program Files"
done

step "silent uninstall"
wine "$installed/Uninstall.exe" /S
settle
[ ! -e "$installed" ] || fail "left under Program Files: $(find "$installed")"
left=$(find "$drive_c" -ipath '*Start Menu*' -iname '*tavrin*')
[ -z "$left" ] || fail "left in the Start menu: $left"
if wine reg query "$key" >/dev/null 2>&1; then
    fail "still registered in Apps & features"
fi
if grep -il 'tavrin' "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg; then
    grep -i -B2 'tavrin' "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg | head -20
    fail "registry entries left behind"
fi
# The pictures are the user's: they may have been replaced with pictures of their own.
[ -f "$appdata_unix/Tavrin/B.aaa" ] || fail "the user's pictures went with the program"

step "passed"
