#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer (build/tsan; ThreadSanitizer and the
# AddressSanitizer of the normal test build exclude each other) and runs them. Exits non-zero on
# a failed test or a reported data race.
#
# Usage: scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIRA_TSAN=ON -DLUMIRA_WERROR=ON
cmake --build "$build" --target lumira_tsan_tests
# A race is a failure; second_deadlock_stack helps reading lock-order reports.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$build/lumira_tsan_tests"
