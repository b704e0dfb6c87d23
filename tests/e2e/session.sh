#!/usr/bin/env bash
# Runs one end-to-end test script inside its own X session: Xvfb with the openbox
# window manager, a private runtime folder and a private config folder.
# usage: session.sh [--size WxH] TEST-SCRIPT
set -euo pipefail
size=1920x1080
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi
script=$1; shift

work=$(mktemp -d /tmp/kb-e2e.XXXXXX)
chmod 700 "$work"
export KB_E2E_WORK=$work
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config HOME=$work/home
# The local store lives under the data folder: never the user's own.
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# -displayfd picks a free display number and tells it when the server is ready.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  kill "${wm:-}" 2>/dev/null || true
  pkill -P $$ 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
read -r -t 10 -u "$fd" number || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$number
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
bash "$script" "$@"
