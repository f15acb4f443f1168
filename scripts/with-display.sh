#!/usr/bin/env bash
# Runs a command under a virtual X display of its own (Xvfb), for machines without a display.
# SIGINT and SIGTERM go to the command, which ends through its own shutdown (settings written);
# the display stops only after the command has ended. Exits with the command's status.
# KORVEL_XVFB_SCREEN sets the screen (default 1920x1080x24).
set -u
if [ $# -eq 0 ]; then
  echo "usage: with-display.sh command [arguments]" >&2
  exit 2
fi
work="$(mktemp -d)"
# Its own session: a terminal's Ctrl+C reaches the command, not the display under it.
setsid Xvfb -displayfd 3 -screen 0 "${KORVEL_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "with-display.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    rm -rf "$work"
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "with-display.sh: Xvfb gave no display" >&2
  cleanup
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")"
echo "with-display.sh: DISPLAY=$DISPLAY" >&2
"$@" &
app=$!
trap 'kill -INT "$app" 2>/dev/null' INT
trap 'kill -TERM "$app" 2>/dev/null' TERM
# wait returns early when a trapped signal arrives; keep waiting until the command has ended.
while :; do
  wait "$app"
  status=$?
  kill -0 "$app" 2>/dev/null || break
done
cleanup
exit "$status"
