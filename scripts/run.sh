#!/usr/bin/env bash
# Installs what is missing, builds and starts the editor. Arguments go to the editor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target korvel2
build="${KORVEL_BUILD_DIR:-$root/build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # A virtual display that outlives the editor: a signal ends the editor first, cleanly.
  exec "$root/scripts/with-display.sh" "$build/bin/korvel2" "$@"
fi
exec "$build/bin/korvel2" "$@"
