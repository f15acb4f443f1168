#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest.
# KORVEL_JOBS limits the parallel build jobs and tests (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${KORVEL_BUILD_DIR:-$root/build}"
jobs="${KORVEL_JOBS:-$(nproc)}"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
