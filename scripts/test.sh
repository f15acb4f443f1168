#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${KORVEL_BUILD_DIR:-$root/build}"
jobs="$(nproc)"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
