#!/bin/sh
# Runs one Windows test program under Wine as CTest runs a Linux one: same arguments, same
# environment, its report on standard output and its exit status.
# Usage: wine-test.sh PROGRAM.exe [ARGUMENT…]
# Environment: WINEPREFIX (made on first use), TAVRIN_WINE_DLL_DIRS (folders of the DLLs the
# program needs, separated by ":"), and whatever the test itself reads. With TAVRIN_WINE_PLAIN=1
# the program is no Qt Test: it becomes the process itself (exec), with its own output.
set -eu
program=$1
shift

: "${WINEPREFIX:?WINEPREFIX names no Wine prefix}"
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing of Tavrin needs them, and Wine would offer to download them. No
# menu entries on the Linux desktop either.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
# Tests need no display; a DISPLAY would only let Wine draw the odd window on it.
unset DISPLAY WAYLAND_DISPLAY
# Whatever Wine would write for the Linux desktop stays beside the prefix.
export XDG_CONFIG_HOME="$WINEPREFIX-xdg/config" XDG_DATA_HOME="$WINEPREFIX-xdg/data"

windows_path() {
    printf 'Z:%s' "$1" | tr / '\\'
}

# The program finds its DLLs on Wine's search path.
winepath=""
IFS=:
for dir in ${TAVRIN_WINE_DLL_DIRS:-}; do
    winepath="$winepath${winepath:+;}$(windows_path "$dir")"
done
unset IFS
export WINEPATH="$winepath"

# Wine hands no QT_ variable to a Windows program, but turns WINEQT_X into QT_X.
: "${QT_QPA_FONTDIR:=/usr/share/fonts/truetype/dejavu}"
export QT_QPA_FONTDIR
QT_QPA_FONTDIR=$(windows_path "$QT_QPA_FONTDIR")
for variable in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    eval "export WINE$variable=\"\$$variable\""
done
# Paths the test is given (a program to run, say) must be Windows paths.
for variable in $(env | sed -n 's/^\(TAVRIN_[A-Za-z0-9_]*\)=\/.*/\1/p'); do
    case $variable in TAVRIN_WINE_*) continue ;; esac
    eval "export $variable=\"\$(windows_path \"\$$variable\")\""
done

# The first test to run makes the prefix; the others wait for it. Wine hides Linux dot files by
# default, which Windows does not do.
if [ ! -f "$WINEPREFIX/.tavrin-ready" ]; then
    mkdir -p "$WINEPREFIX"
    flock "$WINEPREFIX/../.wineprefix.lock" sh -c '
        [ -f "$WINEPREFIX/.tavrin-ready" ] && exit 0
        wineboot -i >/dev/null 2>&1
        wine reg add "HKCU\\Software\\Wine" /v ShowDotFiles /d Y /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.tavrin-ready"'
fi

if [ "${TAVRIN_WINE_PLAIN:-}" = 1 ]; then
    exec wine "$program" "$@"
fi

# Qt Test under Wine writes nothing to a standard output that is a pipe, so its report goes
# through a file. Nor may Wine have CTest's pipe: the wine server that the first program of a
# prefix starts, and Wine's own programs with it, keep the standard output and error they were
# given until the last program of the prefix has ended, and CTest waits for that pipe to close,
# so a finished test would seem to run for as long as any other test of the prefix does.
log=$(mktemp)
output=$(mktemp)
trap 'rm -f "$log" "$output"' EXIT
status=0
wine "$program" "$@" -o "$(windows_path "$log"),txt" </dev/null >"$output" 2>&1 || status=$?
cat "$log" "$output"
exit "$status"
