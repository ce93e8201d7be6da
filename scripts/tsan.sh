#!/usr/bin/env bash
# Builds the core test program with ThreadSanitizer (build/tsan; ThreadSanitizer and the
# AddressSanitizer of the normal test build exclude each other) and runs every suite in it, so
# that every suite that starts a thread is covered without a list to keep: the debug log written
# from worker threads, the MQTT network thread, the pole display's worker, and the fake peers
# (terminals, print manager, HTTPS service) that serve the drivers and the exchange from threads
# of their own. Exits non-zero on a failed test or a reported data race.
#
# The widget tests are not run here: the threads they start are Qt's own (its image-scaling pool,
# the file dialog's file-info gatherer), which race only as seen through uninstrumented Qt code,
# and the threads of ours that the windows use are the same code the core suites run.
#
# Reports raised inside Qt's own code are suppressed in scripts/tsan.supp, each with its reason.
#
# Usage: scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIRA_TSAN=ON -DLUMIRA_WERROR=ON
cmake --build "$build" --target lumira_tests
# A race is a failure; second_deadlock_stack helps reading lock-order reports.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
export LUMIRA_SOURCE_DIR="$PWD"
"$build/lumira_tests"
