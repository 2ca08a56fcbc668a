#!/bin/bash
# Checks Tavrin for Windows as users get it, under Wine, from a cross build folder:
#  - cpack makes the zip and the installer;
#  - the zip holds tavrin.exe and exactly the DLLs it needs; tavrin.exe carries its icon, its
#    version information and its manifest (no elevation, Windows 10 and 11, the ANSI code page
#    left as it is), and the installer its version information;
#  - the zip's program, unpacked into a folder of its own, starts and keeps its pictures beside
#    itself;
#  - the installer, walked page by page as a user would, shows no licence page, and its last page
#    offers to start Tavrin and does;
#  - it installs under Program Files, with an uninstaller, an entry in "Apps & features" (with
#    its size, and NoModify and NoRepair as numbers) and a Start-menu entry that points at
#    tavrin.exe, shows its icon and opens in the user's Documents folder;
#  - the installed program, started through that entry, keeps its pictures in the user's
#    application data folder and writes nothing under Program Files;
#  - the uninstaller takes all of that away again, leaving only the user's pictures: the whole of
#    HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE\Software is as it was before the install;
#  - the same holds for a silent install (/S) and uninstall.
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

for tool in wine wineserver 7zz makensis xvfb-run wrestool iconv; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (Debian: wine, wine64, 7zip, nsis, xvfb, icoutils)"
        exit 77
    fi
done
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cpack_bin=$(cache CMAKE_CPACK_COMMAND)
version=$(cache CMAKE_PROJECT_VERSION)
author=$(cache TAVRIN_AUTHOR)
for file in tavrin.exe tavrin-shortcut-info.exe tavrin-window-probe.exe; do
    [ -f "$build/$file" ] || fail "$build/$file has not been built"
done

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
installer_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    if [ -n "$installer_pid" ]; then wait "$installer_pid" 2>/dev/null || true; fi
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
7zz x -o"$work/unpacked" "$zip" >/dev/null
shipped="$work/unpacked/$package/tavrin.exe"

# The value of KEY in the version information of the program FILE (its StringFileInfo). Read
# as text, each key follows the three numbers of its header, and its value the key.
version_string() {
    wrestool -x --raw --type=16 "$1" | iconv -c -f UTF-16LE -t UTF-8 | tr '\0' '\n' |
        awk -v key="$2" 'found && $0 != "" { print; exit }
                         substr($0, length($0) - length(key) + 1) == key { found = 1 }'
}
# The file version of FILE as its fixed version information gives it: four numbers.
version_numbers() {
    wrestool -x --raw --type=16 "$1" | od -An -tu1 -v | tr -s ' \n' ' ' |
        awk '{ for (i = 1; i + 15 <= NF; i++)
                 if ($i == 189 && $(i+1) == 4 && $(i+2) == 239 && $(i+3) == 254) {
                     printf "%d.%d.%d.%d\n", $(i+10) + 256 * $(i+11), $(i+8) + 256 * $(i+9),
                            $(i+14) + 256 * $(i+15), $(i+12) + 256 * $(i+13)
                     exit
                 } }'
}
# Fails unless the version information of FILE names KEY with the text EXPECTED.
expect_version_string() {
    local got
    got=$(version_string "$1" "$2")
    [ "$got" = "$3" ] || fail "$(basename "$1"): $2 is \"$got\", not \"$3\""
}

step "the program's icon, version information and manifest"
wrestool -l --type=14 "$shipped" | grep -q . || fail "tavrin.exe carries no icon"
expect_version_string "$shipped" ProductName Tavrin
expect_version_string "$shipped" ProductVersion "$version"
expect_version_string "$shipped" FileVersion "$version"
expect_version_string "$shipped" CompanyName "$author"
expect_version_string "$shipped" LegalCopyright "Copyright (C) $author"
expect_version_string "$shipped" OriginalFilename tavrin.exe
[ -n "$(version_string "$shipped" FileDescription)" ] || fail "tavrin.exe has no description"
numbers=$(version_numbers "$shipped")
case $numbers in
"$version".*) ;;
*) fail "tavrin.exe's file version is $numbers, not $version" ;;
esac
wrestool -x --raw --type=24 --name=1 "$shipped" >"$work/manifest.xml" ||
    fail "tavrin.exe carries no manifest"
grep -q '<requestedExecutionLevel level="asInvoker"' "$work/manifest.xml" ||
    fail "the manifest does not run tavrin.exe with the rights of its user"
# Windows 10 and Windows 11, the versions Qt 6 supports.
grep -q '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' "$work/manifest.xml" ||
    fail "the manifest does not name Windows 10 and 11"
# The part list is written in the ANSI code page, which activeCodePage would turn into UTF-8.
if grep -Eq '<([A-Za-z0-9]+:)?activeCodePage' "$work/manifest.xml"; then
    fail "the manifest changes the process's code page"
fi

step "the installer's version information"
expect_version_string "$installer" ProductName Tavrin
expect_version_string "$installer" ProductVersion "$version"
expect_version_string "$installer" CompanyName "$author"
expect_version_string "$installer" LegalCopyright "Copyright (C) $author"

step "a Wine prefix and a virtual X server"
wineboot -i >/dev/null 2>&1
settle
display=:$((90 + RANDOM % 100))
while [ -e "/tmp/.X${display#:}-lock" ]; do display=:$((90 + RANDOM % 100)); done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server_pid=$!
export DISPLAY=$display

drive_c="$WINEPREFIX/drive_c"
windows_variable() { wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
appdata=$(windows_variable APPDATA)
appdata_unix=$(winepath -u "$appdata" 2>/dev/null)
[ -n "$appdata_unix" ] || fail "Wine names no application data folder"
# Through drive_c, as find lists it, not through the drive's link in dosdevices.
appdata_unix=$(realpath -m "$appdata_unix")
documents="$(windows_variable USERPROFILE)\\Documents"
[ -d "$(winepath -u "$documents" 2>/dev/null)" ] || fail "Wine made no $documents"
installed="$drive_c/Program Files/Tavrin"
programs='C:\ProgramData\Microsoft\Windows\Start Menu\Programs'
shortcut="$programs\\Tavrin\\Tavrin.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin'
probe="$build/tavrin-window-probe.exe"

# Writes the whole of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE\Software, as text, to FILE. Left
# out are two keys of Wine's own that its debugger writes when it starts, on a crash of any
# program of the prefix: its settings, and those of the console it runs in. A crash is looked
# for in the programs' output instead (no_crashes).
export_registry() {
    local file=$1 root
    : >"$file"
    for root in 'HKCU' 'HKLM\Software'; do
        wine reg export "$root" "$work/export.reg" /y >/dev/null 2>&1 ||
            fail "wine reg export $root failed"
        iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' >>"$file"
    done
    awk '/^\[/ { skip = ($0 ~ /^\[HKEY_CURRENT_USER\\(Console|Software\\Wine\\WineDbg)[]\\]/) }
         !skip' "$file" >"$file.kept"
    mv "$file.kept" "$file"
}

# Waits, up to two minutes, until a started Tavrin has put its four pictures into FOLDER, then
# ends every program of the prefix. The pictures are what Tavrin writes first, from its splash.
wait_for_pictures() {
    local folder=$1 what=$2 waited=0
    while [ $waited -lt 120 ]; do
        if [ -f "$folder/B.aaa" ] && [ -f "$folder/G.aaa" ] && [ -f "$folder/R.aaa" ] &&
            [ -f "$folder/Y.aaa" ]; then
            wineserver -k
            return 0
        fi
        sleep 1
        waited=$((waited + 1))
    done
    wineserver -k
    fail "$what wrote no pictures into $folder within two minutes"
}

# The text of the installer's page that shows: the title of its header, or of the welcome and
# finish pages. Empty while there is no installer window.
page_title() {
    wine "$probe" "Tavrin Setup" 2>/dev/null | tr -d '\r' >"$work/page" || true
    awk -F '\t' '($1 == 1037 || $1 == 1201) && $4 != "" { print $4; exit }' "$work/page"
}

# Walks the installer's pages as a user would, pressing Next, Install and Finish, and records
# their titles in $work/pages; leaves the last page's controls in $work/last-page.
walk_installer() {
    local title previous="" deadline=$((SECONDS + 180))
    : >"$work/pages"
    wine "$installer" >"$work/installer.log" 2>&1 &
    installer_pid=$!
    while [ $SECONDS -lt $deadline ]; do
        title=$(page_title)
        # The files are copied without a question, and the page goes on by itself.
        if [ -z "$title" ] || [ "$title" = "$previous" ] || [ "$title" = Installing ] ||
            [ "$title" = "Installation Complete" ]; then
            sleep 0.5
            continue
        fi
        echo "$title" >>"$work/pages"
        previous=$title
        if [ "$title" = "Completing Tavrin Setup" ]; then
            cp "$work/page" "$work/last-page"
            wine "$probe" "Tavrin Setup" 1 >/dev/null 2>&1 || fail "cannot press Finish"
            wait "$installer_pid" || fail "the installer failed"
            installer_pid=
            return 0
        fi
        wine "$probe" "Tavrin Setup" 1 >/dev/null 2>&1 ||
            { cat "$work/page"; fail "cannot press Next on the page \"$title\""; }
    done
    cat "$work/pages" "$work/page"
    fail "the installer did not get to its last page within three minutes"
}

# The type and value of VALUE in the uninstall entry, as "REG_DWORD 0x1".
uninstall_value() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$1" '$1 == name { $1 = ""; sub(/^ /, ""); print }'
}

# The installation as it must be: the files, the uninstall entry, the Start-menu entry.
check_installation() {
    [ -f "$installed/tavrin.exe" ] || fail "nothing installed under Program Files"
    (cd "$installed" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed-files"
    (grep -v '/$' "$work/expected-files" | grep '\.' ; echo Uninstall.exe) | sort >"$work/expected-installed"
    diff "$work/expected-installed" "$work/installed-files" || fail "the installer put other files"

    uninstall_value UninstallString | grep -q 'Uninstall.exe' ||
        fail "not registered in Apps & features ($key)"
    uninstall_value DisplayName | grep -q 'Tavrin' || fail "no display name"
    for flag in NoModify NoRepair; do
        [ "$(uninstall_value $flag)" = "REG_DWORD 0x1" ] ||
            fail "$flag is \"$(uninstall_value $flag)\", not the number 1"
    done
    local size kilobytes
    size=$(uninstall_value EstimatedSize)
    case $size in
    "REG_DWORD 0x"*) ;;
    *) fail "EstimatedSize is \"$size\", not a number" ;;
    esac
    kilobytes=$(find "$installed" -type f -printf '%s\n' | awk '{ sum += $1 } END { print int(sum / 1024) }')
    size=$((${size#REG_DWORD }))
    [ $((size - kilobytes)) -le 16 ] && [ $((kilobytes - size)) -le 16 ] ||
        fail "EstimatedSize says $size KiB; the installation takes $kilobytes KiB"

    wine "$build/tavrin-shortcut-info.exe" "$shortcut" 2>&1 | tr -d '\r' >"$work/shortcut" ||
        { cat "$work/shortcut"; fail "no Start-menu entry $shortcut"; }
    cat >"$work/expected-shortcut" <<EOF
target=C:\\Program Files\\Tavrin\\tavrin.exe
arguments=
working folder=%USERPROFILE%\\Documents
icon=C:\\Program Files\\Tavrin\\tavrin.exe
icon index=0
EOF
    diff "$work/expected-shortcut" "$work/shortcut" || fail "the Start-menu entry is not as expected"
}

# Fails when Wine reported a crash in the output of any program the test started.
no_crashes() {
    if grep -hE '^wine: (Unhandled|Call from .* to unimplemented)' "$work"/*.log "$work"/*.trace \
        2>/dev/null; then
        fail "a program crashed"
    fi
}

# Uninstalls silently and makes sure nothing is left but the user's pictures, the registry as
# it was before the install.
uninstall_and_check() {
    wine "$installed/Uninstall.exe" /S
    settle
    [ ! -e "$installed" ] || fail "left under Program Files: $(find "$installed")"
    local left
    left=$(find "$drive_c" -ipath '*Start Menu*' -iname '*tavrin*')
    [ -z "$left" ] || fail "left in the Start menu: $left"
    left=$(find "$drive_c" -iname '*tavrin*' ! -path "$appdata_unix/Tavrin" ! -path "$appdata_unix/Tavrin/*")
    [ -z "$left" ] || fail "left on drive C: $left"
    if wine reg query "$key" >/dev/null 2>&1; then
        fail "still registered in Apps & features"
    fi
    no_crashes
    export_registry "$work/registry-after"
    diff "$work/registry-before" "$work/registry-after" ||
        fail "the registry is not as it was before the install"
    # The pictures are the user's: they may have been replaced with pictures of their own.
    [ -f "$appdata_unix/Tavrin/B.aaa" ] || fail "the user's pictures went with the program"
}

export_registry "$work/registry-before"

step "the zip's program from a folder of its own"
7zz x -o"$drive_c/Tools" "$zip" >/dev/null
portable="$drive_c/Tools/$package"
wine "$portable/tavrin.exe" >"$work/portable.log" 2>&1 &
wait_for_pictures "$portable" "the zip's program"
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
settle

step "the installer, page by page: no licence page; the last one starts Tavrin"
walk_installer
printf '%s\n' "Welcome to Tavrin Setup" "Choose Install Location" "Choose Start Menu Folder" \
    "Completing Tavrin Setup" >"$work/expected-pages"
if grep -q "License Agreement" "$work/pages"; then
    fail "the installer shows a licence page"
fi
diff "$work/expected-pages" "$work/pages" || fail "the installer shows other pages than expected"
grep -q "$(printf '^1203\tButton\tchecked\tStart Tavrin$')" "$work/last-page" ||
    { cat "$work/last-page"; fail "the last page does not offer to start Tavrin"; }
wait_for_pictures "$appdata_unix/Tavrin" "Tavrin started from the installer's last page"
settle
check_installation

step "the installed program, started through its Start-menu entry"
rm -rf "$appdata_unix/Tavrin"
touch "$work/before-start"
# Wine's shell reports the folder it starts the program in.
WINEDEBUG=+exec wine start "$shortcut" 2>"$work/start.trace" >/dev/null ||
    fail "the Start-menu entry starts nothing"
wait_for_pictures "$appdata_unix/Tavrin" "Tavrin started from the Start menu"
settle
started='Execute L"\"C:\\Program Files\\Tavrin\\tavrin.exe\"" from directory L"'"${documents//\\/\\\\}"'"'
grep -qF "$started" "$work/start.trace" ||
    fail "the Start-menu entry did not start tavrin.exe in $documents: $(grep 'Execute' "$work/start.trace")"
written=$(find "$installed" -newer "$work/before-start")
[ -z "$written" ] || fail "the installed program wrote under Program Files: $written"

step "uninstall: nothing left but the user's pictures"
uninstall_and_check

step "silent install and uninstall"
wine "$installer" /S
settle
check_installation
uninstall_and_check

step "passed"
