#!/bin/sh
# Proves the README's two commands on a fresh Debian 12: makes a minimal bookworm root with
# debootstrap, copies a clean `git archive` of HEAD into it, starts tools/run.sh there on a
# virtual X server and stops it once the main window is up, then runs tools/test.sh to its end.
# It installs and builds everything from nothing, so it takes long and is not part of .ci/run.
#
# Usage, as root: tools/fresh-check.sh [ROOT-FOLDER]
#   ROOT-FOLDER  where the root is made (default: a new folder under /var/tmp); removed at the end
#                unless KEEP=1.
# The packages come from the Debian archive this machine's own apt sources name.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$(mktemp -d /var/tmp/tavrin-fresh.XXXXXX)}
log() { printf '%s fresh-check: %s\n' "$(date +%T)" "$*" >&2; }

export DEBIAN_FRONTEND=noninteractive
need=""
for tool in debootstrap:debootstrap xvfb-run:xvfb xauth:xauth xwininfo:x11-utils; do
    command -v "${tool%%:*}" >/dev/null || need="$need ${tool#*:}"
done
if [ -n "$need" ]; then
    log "installing$need on this machine"
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    # shellcheck disable=SC2086
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $need >/dev/null
fi

archive() { apt-get indextargets --format '$(REPO_URI) $(CODENAME)' | awk -v c="$1" '$2 == c { print $1; exit }'; }
mirror=$(archive bookworm)
security=$(archive bookworm-security)
[ -n "$mirror" ] || { log "no bookworm archive among this machine's apt sources"; exit 1; }

mounted=""
cleanup() {
    for m in $mounted; do umount -l "$m" 2>/dev/null || true; done
    [ "${KEEP:-0}" = 1 ] || rm -rf "$root"
}
trap cleanup EXIT

log "debootstrap --variant=minbase bookworm into $root from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"
{
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mkdir -p "$root/proc" "$root/sys" "$root/dev"
mount -t proc proc "$root/proc"; mounted="$root/proc $mounted"
mount --rbind /sys "$root/sys"; mount --make-rslave "$root/sys"; mounted="$root/sys $mounted"
mount --rbind /dev "$root/dev"; mount --make-rslave "$root/dev"; mounted="$root/dev $mounted"
mkdir -p "$root/tmp/.X11-unix"
chmod 1777 "$root/tmp"

log "copying a clean archive of HEAD"
mkdir -p "$root/root/tavrin"
git -C "$src" archive --format=tar HEAD | tar -x -C "$root/root/tavrin"
# The shared folder beside the tree, as CI lays it: it may hold the prebuilt Qt for Windows.
if [ -d "$src/../shared" ]; then
    cp -r "$src/../shared" "$root/root/shared"
fi

inside() {
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# The run command, until its main window ("Tavrin ") is up; it installs and builds first.
log "tools/run.sh on a virtual X server"
export root
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    set -eu
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    cp "$XAUTHORITY" "$root/root/.Xauthority"
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 DISPLAY="$DISPLAY" \
        XAUTHORITY=/root/.Xauthority PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        sh -c "cd /root/tavrin && exec tools/run.sh" >"$root/run.log" 2>&1 &
    pid=$!
    status=1
    deadline=$(( $(date +%s) + 3600 ))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"Tavrin \""; then
            status=0
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 5
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    umount "$root/tmp/.X11-unix"
    exit $status
' || { log "the main window never came up; the end of run.sh's output:"; tail -30 "$root/run.log" >&2; exit 1; }
log "tools/run.sh showed the main window"

log "tools/test.sh"
if ! inside sh -c 'cd /root/tavrin && tools/test.sh' >"$root/test.log" 2>&1; then
    log "tools/test.sh failed; the end of its output:"
    tail -60 "$root/test.log" >&2
    exit 1
fi
tail -5 "$root/test.log" >&2
log "passed: both README commands work on a fresh Debian 12"
