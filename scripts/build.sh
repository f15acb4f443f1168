#!/usr/bin/env bash
# Configures and builds into build/ (or $KORVEL_BUILD_DIR). Arguments go to the build tool;
# KORVEL_JOBS limits the parallel jobs (default: the build tool's own).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVEL_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KORVEL_BUILD_TYPE:-RelWithDebInfo}"
fi
jobs=()
if [ -n "${KORVEL_JOBS:-}" ]; then
  jobs=(-j "$KORVEL_JOBS")
  # The fuzz executables' own clang build runs inside this one and takes its limit from here.
  export CMAKE_BUILD_PARALLEL_LEVEL="$KORVEL_JOBS"
fi
cmake --build "$build" "${jobs[@]}" "$@"
