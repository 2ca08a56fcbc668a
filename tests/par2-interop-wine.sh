#!/bin/bash
# The Windows tavrin-cli.exe under Wine against Debian's par2, both ways: the recovery files of
# its split pass `par2 verify` and let `par2 repair` rebuild a lost and a damaged part; a set
# made by `par2 create` (another tool's volumes, no checksum file) has a lost volume and a
# damaged one rebuilt by its join; and with too little recovery data the join refuses, writing
# nothing.
#
# Usage: tests/par2-interop-wine.sh TAVRIN-CLI.EXE WINE-TEST-RUNNER
# Exit status: 0 passed, 1 failed, 77 skipped (par2 is missing).
set -euo pipefail

cli=$1
runner=$2
if ! command -v par2 >/dev/null; then
    echo "SKIP: par2 is missing"
    exit 77
fi
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Overwrites COUNT bytes of FILE at OFFSET, keeping its length.
damage() {
    head -c "$3" /dev/zero | tr '\0' '\245' | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

work=$(mktemp -d /tmp/tavrin-par2-wine.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TAVRIN_WINE_PLAIN=1
head -c 3000000 /dev/urandom >movie.bin

# Tavrin's set, repaired by par2.
mkdir set
"$runner" "$cli" split movie.bin 'set\movie.bin' --parts 6 --recovery 20 >split.log 2>&1 ||
    fail "the split failed: $(cat split.log)"
[ -f set/movie.par2 ] || fail "no index: $(ls set)"
(cd set && par2 verify -q movie.par2) >verify.log 2>&1 || fail "par2 verify: $(cat verify.log)"
rm set/movie.003
(cd set && par2 repair -q movie.par2) >repair.log 2>&1 || fail "par2 repair: $(cat repair.log)"
damage set/movie.001 1000 50
(cd set && par2 repair -q movie.par2) >repair.log 2>&1 || fail "par2 repair: $(cat repair.log)"
"$runner" "$cli" join 'set\movie.$$$' joined.bin >join.log 2>&1 || fail "join: $(cat join.log)"
cmp movie.bin joined.bin || fail "the join of the repaired set differs"
rm joined.bin

# par2's set of another tool's volumes, repaired by Tavrin's join.
mkdir vols
split -b 1000000 -a 3 --numeric-suffixes=1 movie.bin vols/film.mkv.
(cd vols && par2 create -q -s8192 -c130 film.mkv.par2 film.mkv.00?) >create.log 2>&1 ||
    fail "par2 create: $(cat create.log)"
rm vols/film.mkv.002
damage vols/film.mkv.003 999990 10
"$runner" "$cli" join 'vols\film.mkv.001' joined.bin >join.log 2>&1 || fail "join: $(cat join.log)"
cmp movie.bin joined.bin || fail "the repaired join differs"
grep -q "Rebuilt from the PAR2 recovery files" join.log || fail "no word of the rebuild: $(cat join.log)"
rm joined.bin

# Too little recovery data: refused, nothing written.
rm vols/film.mkv.001 vols/film.mkv.002
if "$runner" "$cli" join 'vols\film.mkv.003' joined.bin >join.log 2>&1; then
    fail "the join of a set beyond repair completed: $(cat join.log)"
fi
grep -q "recovery slices are lacking" join.log || fail "the refusal does not say why: $(cat join.log)"
[ ! -e joined.bin ] || fail "a target was written"
echo "PASS"
