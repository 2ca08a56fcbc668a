#!/bin/bash
# Interrupts the Windows tavrin-cli.exe under Wine while it copies, as Ctrl-C in its console
# would: Wine turns SIGINT into the console's Ctrl-C event. strace holds every read of the source
# or the parts for a tenth of a second, so the interrupt comes in the middle of the copy whatever
# the machine's speed. The split must end with status 1, saying so, its part list naming only
# complete parts; the join with status 1 and no target or temporary file left.
#
# Usage: tests/cli-interrupt-wine.sh TAVRIN-CLI.EXE WINE-TEST-RUNNER
# Exit status: 0 passed, 1 failed, 77 skipped (strace is missing or cannot trace).
set -euo pipefail

cli=$1
runner=$2
if ! command -v strace >/dev/null; then
    echo "SKIP: strace is missing"
    exit 77
fi
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d /tmp/tavrin-cli-interrupt.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((32 * 1024 * 1024)) /dev/urandom >big.bin
mkdir set
export TAVRIN_WINE_PLAIN=1
"$runner" "$cli" split big.bin 'set\big' --size 4M >"$work/setup.log" 2>&1 ||
    fail "the set was not made: $(cat "$work/setup.log")"

# Runs the program under strace, slowing the reads of the files named, and interrupts it once
# FILE appears. Leaves its status in $status and what it wrote to standard error in errors.txt.
interrupt_once() {
    local appears=$1
    shift
    local slow=()
    while [ "$1" != -- ]; do
        slow+=(-P "$1")
        shift
    done
    shift
    strace -f -o /dev/null -e trace=read,pread64 -e inject=read,pread64:delay_exit=100000 \
        "${slow[@]}" "$runner" "$cli" "$@" 2>"$work/errors.txt" &
    local tracer=$!
    local waited=0
    until compgen -G "$appears" >/dev/null; do
        kill -0 "$tracer" 2>/dev/null || fail "it ended before $appears appeared: $(cat "$work/errors.txt")"
        [ $waited -lt 1200 ] || fail "$appears did not appear within two minutes"
        sleep 0.1
        waited=$((waited + 1))
    done
    # The runner gave its process to Wine's, which runs the program.
    local pid rest
    read -r pid rest <"/proc/$tracer/task/$tracer/children" || true
    grep -q tavrin-cli "/proc/$pid/cmdline" || fail "process $pid is not the program"
    kill -INT "$pid"
    status=0
    wait "$tracer" || status=$?
    if grep -q '^strace:' "$work/errors.txt"; then
        echo "SKIP: strace cannot trace here: $(cat "$work/errors.txt")"
        exit 77
    fi
}

echo "== split"
mkdir parts
interrupt_once 'parts/big.001' "$work/big.bin" -- split big.bin 'parts\big' --size 4M
[ "$status" = 1 ] || fail "the split ended with status $status: $(cat "$work/errors.txt")"
tr -d '\r' <"$work/errors.txt" | grep -q '^tavrin-cli: Split failed: Interrupted\. ' ||
    fail "the split said: $(cat "$work/errors.txt")"
listed=$(tr -d '\r' <'parts/big.$$$' | sed 's|^|parts/|')
[ -n "$listed" ] || fail "the part list names no part"
# shellcheck disable=SC2086
length=$(cat $listed | wc -c)
[ "$length" -lt $((32 * 1024 * 1024)) ] || fail "the part list names every part"
# shellcheck disable=SC2086
cmp -s <(cat $listed) <(head -c "$length" big.bin) || fail "a listed part is not whole"
cat "$work/errors.txt"

echo "== join"
interrupt_once '.tavrin-*.tmp' "$work"/set/big.00[0-7] -- join 'set\big.$$$' back.bin
[ "$status" = 1 ] || fail "the join ended with status $status: $(cat "$work/errors.txt")"
tr -d '\r' <"$work/errors.txt" | grep -q '^tavrin-cli: Join failed: Interrupted\. ' ||
    fail "the join said: $(cat "$work/errors.txt")"
left=$(ls -A | grep -E 'back\.bin|^\.tavrin-' || true)
[ -z "$left" ] || fail "the join left $left"
cat "$work/errors.txt"
echo "passed"
