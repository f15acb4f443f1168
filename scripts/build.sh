#!/usr/bin/env bash
# Configures and builds into build/ (or $KORVEL_BUILD_DIR). Arguments go to the build tool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVEL_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KORVEL_BUILD_TYPE:-RelWithDebInfo}"
fi
cmake --build "$build" "$@"
