#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (build/fuzz) and runs each for a bounded time
# on a working copy of its seed corpus (build/fuzz/corpus/<target>, kept between runs so later
# runs start from what earlier ones found). Exits non-zero when any target finds a crash, a leak,
# a hang or a broken invariant; the input is kept as build/fuzz/artifacts/<target>-crash-...
# and replays with: build/fuzz/<target> <that file>
#
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [seconds-per-target]" >&2
    exit 2
fi

# The compiler and libFuzzer's runtime come on top of the build dependencies, only for fuzzing.
scripts/install-deps.sh clang libclang-rt-14-dev

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DLUMIRA_FUZZ=ON -DLUMIRA_BUILD_TESTS=OFF
cmake --build "$build" --target lumira_fuzzers

# The targets whose parsers read files write each input to a temporary file: memory is faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/artifacts"
failed=()
for seeds in fuzz/corpus/*/; do
    target=$(basename "$seeds")
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    cp -r "$seeds". "$corpus"/
    echo "== $target: ${seconds}s"
    # -timeout: one input that takes this long is a hang, and a finding.
    options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
             -artifact_prefix="$build/artifacts/$target-")
    # A dictionary of tokens, where the target has one.
    if [ -f "fuzz/$target.dict" ]; then
        options+=(-dict="fuzz/$target.dict")
    fi
    if ! "$build/$target" "${options[@]}" "$corpus" 2>"$build/$target.log"; then
        failed+=("$target")
        tail -n 40 "$build/$target.log"
    else
        # Executions, their rate and the coverage reached (cov: edges, ft: features).
        grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' \
            "$build/$target.log" || true
    fi
done

if ((${#failed[@]} > 0)); then
    echo "Fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts/, logs in $build/*.log)" >&2
    exit 1
fi
echo "Fuzzing: every target ran ${seconds}s without a finding."
