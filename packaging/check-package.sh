#!/bin/bash
# Checks Tavrin as users get it: builds the Debian package from a build folder, checks what it
# holds and what it depends on, validates the menu entry and the metainfo, installs into a
# temporary prefix and starts the installed program, headless, as an unprivileged user, making sure
# it keeps its pictures in that user's data folder and writes nothing beside its executable. A copy
# of the executable in a folder of its own must keep its pictures beside itself instead.
#
# Usage: packaging/check-package.sh [--install-deb] BUILD-DIR
#   --install-deb  also installs the package on this machine with apt-get (as root), starts
#                  `tavrin` from the menu entry's command and removes the package again.
# Exit status: 0 passed, 1 failed, 77 skipped (a needed tool is missing).
set -euo pipefail

install_deb=false
if [ "${1:-}" = --install-deb ]; then
    install_deb=true
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 [--install-deb] BUILD-DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
pictures="$root/resources/pictures"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() { echo "== $*"; }

cmake_bin=$(sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
cpack_bin=$(sed -n 's/^CMAKE_CPACK_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
app_id=org.tavrin.Tavrin
for tool in dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (Debian: dpkg-dev, desktop-file-utils, appstream)"
        exit 77
    fi
done
[ -x "$build/tavrin" ] || fail "$build/tavrin has not been built"

work=$(mktemp -d /tmp/tavrin-package.XXXXXX)
program_pid=
cleanup() {
    if [ -n "$program_pid" ]; then stop_program; fi
    rm -rf "$work"
}
trap cleanup EXIT
# The unprivileged user must be able to reach the prefix and its own home below.
chmod 755 "$work"

# Sets run_as to the command prefix that runs a command as an unprivileged user with a home of its
# own, or as the current user when that is not root already. The environment is the bare minimum,
# as a menu would give it.
user_command() {
    local home=$1 qpa=${2:-offscreen}
    local runtime="$home/runtime"
    mkdir -p "$runtime"
    chmod 700 "$runtime"
    run_as=(env -i "HOME=$home" "XDG_RUNTIME_DIR=$runtime" "PATH=$user_path"
            "QT_QPA_PLATFORM=$qpa" "LANG=C.UTF-8")
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody:nogroup "$home"
        run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${run_as[@]}")
    fi
}

# Waits until the four pictures are in the folder, as long as the program keeps running.
wait_for_pictures() {
    local folder=$1 deadline=$((SECONDS + 60))
    while :; do
        if [ -f "$folder/B.aaa" ] && [ -f "$folder/G.aaa" ] && [ -f "$folder/R.aaa" ] &&
            [ -f "$folder/Y.aaa" ]; then
            return 0
        fi
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended early; its output:
$(cat "$work/program.log")"
        [ $SECONDS -lt $deadline ] || fail "no pictures appeared in $folder"
        sleep 0.1
    done
}

same_pictures() {
    local folder=$1
    for name in B G R Y; do
        cmp -s "$folder/$name.aaa" "$pictures/$name.gif" ||
            fail "$folder/$name.aaa is not the carried picture $name"
    done
}

# Starts the command in a process group of its own, waits for the splash to write the pictures,
# takes them away and waits for the main window to write them again when it loads: then the
# program got through its start. `timeout` only guards against a run that is never stopped.
start_and_reach_main_window() {
    local folder=$1
    shift
    setsid "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
    wait_for_pictures "$folder"
    same_pictures "$folder"
    rm -f "$folder"/[BGRY].aaa
    wait_for_pictures "$folder"
    same_pictures "$folder"
    stop_program
    echo "reached the main window"
    sed 's/^/  | /' "$work/program.log"
}

stop_program() {
    kill -TERM -- "-$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
}

step "building the Debian package"
"$cpack_bin" --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed:
$(cat "$work/cpack.log")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$work/package/tavrin_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/package")"
basename "$deb"

step "checking what the package holds"
dpkg-deb -I "$deb" >"$work/info"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | sort >"$work/contents"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Package)" = tavrin ] || fail "the package is not called tavrin"
[ "$(field Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(field Architecture)" = "$arch" ] || fail "the package is not for $arch"
depends=$(field Depends)
echo "Depends: $depends"
for library in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6; do
    case ", $depends," in
    *", $library "* | *", $library,"*) ;;
    *) fail "the package does not depend on $library" ;;
    esac
done
expected="/usr/bin/tavrin
/usr/bin/tavrin-cli
/usr/share/man/man1/tavrin-cli.1.gz
/usr/share/applications/$app_id.desktop
/usr/share/metainfo/$app_id.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
    expected="$expected
/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
# Every file the package installs, and nothing else (directories aside).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./|/|' | sort >"$work/files"
diff <(echo "$expected" | sort) "$work/files" || fail "the package does not hold the expected files"

mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
[ -x "$work/unpacked/usr/bin/tavrin" ] || fail "the packaged tavrin is not executable"
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}'; }
for size in 16 22 24 32 48 64 128 256; do
    icon="$work/unpacked/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
    [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "$icon is $(png_size "$icon"), not ${size}x${size}"
done

step "the command-line program and its manual page"
man_page="$work/unpacked/usr/share/man/man1/tavrin-cli.1.gz"
gzip -t "$man_page" || fail "$man_page is not gzip"
if command -v groff >/dev/null; then
    warnings=$(gzip -dc "$man_page" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
fi

step "validating the menu entry and the metainfo"
desktop-file-validate "$work/unpacked/usr/share/applications/$app_id.desktop" ||
    fail "desktop-file-validate found errors"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli found errors"
exec_line=$(sed -n 's/^Exec=//p' "$work/unpacked/usr/share/applications/$app_id.desktop")
[ "$exec_line" = tavrin ] || fail "the menu entry runs '$exec_line', not tavrin"
read -ra exec_command <<<"$exec_line"

step "installing into a temporary prefix"
prefix="$work/prefix"
"$cmake_bin" --install "$build" --prefix "$prefix" >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"
(cd "$prefix" && find . ! -type d | sed 's|^\./|/usr/|' | sort) >"$work/installed"
diff "$work/files" "$work/installed" || fail "cmake --install and the package differ"
chmod -R go+rX "$prefix"
bin_before=$(ls -la --time-style=full-iso "$prefix/bin")

step "the installed tavrin-cli splits and joins as an unprivileged user"
cli_home="$work/home-cli"
mkdir -p "$cli_home"
user_path="$prefix/bin:/usr/bin:/bin"
user_command "$cli_home"
"${run_as[@]}" tavrin-cli --version | grep -qx "tavrin-cli (Tavrin) $version" ||
    fail "tavrin-cli --version does not name version $version"
head -c 100000 /dev/urandom >"$cli_home/file.bin"
chown nobody:nogroup "$cli_home/file.bin" 2>/dev/null || true
(cd "$cli_home" && "${run_as[@]}" tavrin-cli split file.bin --parts 3 &&
    "${run_as[@]}" tavrin-cli join file.000 back.bin) >"$work/cli.log" 2>&1 ||
    fail "tavrin-cli failed: $(cat "$work/cli.log")"
cmp -s "$cli_home/file.bin" "$cli_home/back.bin" || fail "tavrin-cli did not join what it split"
sed 's/^/  | /' "$work/cli.log"

step "starting the installed program from the menu entry's command, headless, unprivileged"
home="$work/home"
mkdir -p "$home"
user_path="$prefix/bin:/usr/bin:/bin"
user_command "$home"
start_and_reach_main_window "$home/.local/share/Tavrin" "${run_as[@]}" \
    timeout --foreground 120 "${exec_command[@]}"
echo "pictures in $home/.local/share/Tavrin: $(cd "$home/.local/share/Tavrin" && echo *)"
[ "$(ls -la --time-style=full-iso "$prefix/bin")" = "$bin_before" ] ||
    fail "the installed program changed its bin folder: $(ls -la "$prefix/bin")"
written=$(find "$prefix" -newer "$work/installed" ! -type d)
[ -z "$written" ] || fail "the installed program wrote into its prefix: $written"

step "starting a copy in a folder of its own: the pictures stay beside it"
loose="$work/loose"
mkdir -p "$loose/Tavrin"
cp "$prefix/bin/tavrin" "$loose/Tavrin/"
chmod -R a+rwX "$loose"
home="$work/home-loose"
mkdir -p "$home"
user_command "$home"
start_and_reach_main_window "$loose/Tavrin" "${run_as[@]}" \
    timeout --foreground 120 "$loose/Tavrin/tavrin"
[ ! -e "$home/.local/share/Tavrin" ] || fail "the copy in its own folder wrote into the data folder"

if $install_deb; then
    step "installing the package on this machine with apt-get"
    [ "$(id -u)" -eq 0 ] || fail "--install-deb needs root"
    if dpkg-query -W -f='${Status}' tavrin 2>/dev/null | grep -q "install ok installed"; then
        fail "tavrin is installed already; remove it first, so this check can remove its own"
    fi
    cp "$deb" "$work/"
    chmod 644 "$work/$(basename "$deb")"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y "$work/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
        fail "apt-get install failed: $(cat "$work/apt.log")"
    grep -E "^(Setting up|The following NEW)" "$work/apt.log" || true
    trap 'apt-get remove -y tavrin >/dev/null 2>&1 || true; cleanup' EXIT
    entry=/usr/share/applications/$app_id.desktop
    [ -f "$entry" ] || fail "no menu entry at $entry"
    read -ra exec_command <<<"$(sed -n 's/^Exec=//p' "$entry")"
    home="$work/home-system"
    mkdir -p "$home"
    user_path="/usr/local/bin:/usr/bin:/bin"
    user_command "$home"
    start_and_reach_main_window "$home/.local/share/Tavrin" "${run_as[@]}" \
        timeout --foreground 120 "${exec_command[@]}"
    if command -v xvfb-run >/dev/null; then
        step "and on a virtual X server, through the xcb platform the desktop uses"
        home="$work/home-x"
        mkdir -p "$home"
        user_command "$home" xcb
        start_and_reach_main_window "$home/.local/share/Tavrin" "${run_as[@]}" \
            xvfb-run --auto-servernum timeout --foreground 120 "${exec_command[@]}"
    fi
    apt-get remove -y tavrin >"$work/apt.log" 2>&1 || fail "apt-get remove failed: $(cat "$work/apt.log")"
    [ ! -e /usr/bin/tavrin ] || fail "/usr/bin/tavrin is still there after apt-get remove"
    trap cleanup EXIT
fi

echo "package check passed"
