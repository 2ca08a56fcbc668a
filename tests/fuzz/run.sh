#!/bin/sh
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each for a bounded time on its corpus. New inputs go to a scratch folder, not the corpus.
# Usage: tests/fuzz/run.sh [SECONDS-PER-TARGET] (default 60)
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTAVRIN_FUZZ=ON -DTAVRIN_BUILD_WINDOWS=OFF \
    -DTAVRIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_numbers fuzz_partlist fuzz_rejoinscript fuzz_checksumfile fuzz_crcfiles fuzz_par2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in numbers partlist rejoinscript checksumfile crcfiles par2; do
    mkdir -p "$scratch/$target"
    echo "== fuzz_$target for $seconds s"
    if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=1024 -artifact_prefix="$scratch/$target-" -print_final_stats=1 \
        "$scratch/$target" "$root/tests/fuzz/corpus/$target" 2>"$scratch/$target.log"; then
        status=1
        tail -n 40 "$scratch/$target.log"
        cp "$scratch/$target"-* "$root/build-fuzz/" 2>/dev/null || true
    fi
    grep -E "^Done|stat::number_of_executed_units|stat::peak_rss_mb" "$scratch/$target.log" || true
done
exit $status
