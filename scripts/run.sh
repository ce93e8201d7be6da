#!/usr/bin/env bash
# Builds Lumira (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIRA_BUILD_TESTS=OFF
cmake --build build/release --target lumira
# The program reads its installation secrets from installation.ini beside itself.
scripts/make-installation-ini.sh build/release
exec build/release/lumira "$@"
