#!/usr/bin/env bash
# Runs one end-to-end test script inside its own X session: Xvfb with the openbox
# window manager, a private runtime folder and a private config folder.
# usage: session.sh [--size WxH | --two-monitors] TEST-SCRIPT
#   --two-monitors: an Xorg server with the dummy driver instead of Xvfb (which keeps no
#   RandR monitors of its own), its 4480x1440 screen split into two monitors:
#     L 1920x1080 at +0+0, R 2560x1440 at +1920+0.
#   Xorg needs root here; without it the test is skipped (exit 77).
set -euo pipefail
size=1920x1080
server=xvfb
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi
if [ "${1:-}" = "--two-monitors" ]; then server=xorg; shift; fi
script=$1; shift

work=$(mktemp -d /tmp/kb-e2e.XXXXXX)
chmod 700 "$work"
export KB_E2E_WORK=$work
# An X11 session, also when the tests are started from a Wayland desktop.
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config HOME=$work/home
# The local store lives under the data folder: never the user's own.
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

cleanup() {
  kill "${wm:-}" 2>/dev/null || true
  pkill -P $$ 2>/dev/null || true
  kill "${xserver:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_xorg_dummy() {
  [ "$(id -u)" = 0 ] || [ -u /usr/lib/xorg/Xorg.wrap ] || { echo "SKIP: Xorg needs root"; exit 77; }
  ls /usr/lib/xorg/modules/drivers/dummy_drv.so >/dev/null 2>&1 ||
    { echo "SKIP: the Xorg dummy driver is not installed"; exit 77; }
  sed 's/VIRTUAL_SIZE/4480 1440/' "$(dirname "${BASH_SOURCE[0]}")/../support/xorg-dummy.conf" >"$work/xorg.conf"
  Xorg -displayfd "$fd" -noreset -nolisten tcp -config "$work/xorg.conf" \
    -logfile "$work/xorg.log" >"$work/xorg.out" 2>&1 &
  xserver=$!
}

# -displayfd picks a free display number and tells it when the server is ready.
exec {fd}<> <(:)
if [ "$server" = xorg ]; then
  start_xorg_dummy
else
  Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xserver=$!
fi
read -r -t 15 -u "$fd" number || { echo "the X server did not start"; cat "$work"/x*.log; exit 1; }
export DISPLAY=:$number

if [ "$server" = xorg ]; then
  output=$(xrandr --query | awk '$2 == "connected" { print $1; exit }')
  # Setting a mode shrinks the screen to fit it, so the screen size comes after.
  xrandr --output "$output" --mode 1920x1080 --pos 0x0
  xrandr --fb 4480x1440
  # The server keeps the pointer on the outputs' modes: one mode as wide as the screen
  # lets it reach both monitors (the dummy driver takes any timings).
  xrandr --newmode KB_WHOLE 100 4480 4488 4496 4504 1440 1441 1442 1443 2>/dev/null || true
  xrandr --addmode "$output" KB_WHOLE
  xrandr --output "$output" --mode KB_WHOLE --pos 0x0
  for name in $(xrandr --listmonitors | awk 'NR > 1 { print $2 }' | tr -d '+*'); do
    xrandr --delmonitor "$name" >/dev/null 2>&1 || true
  done
  xrandr --setmonitor L 1920/508x1080/286+0+0 "$output" >/dev/null
  xrandr --setmonitor R 2560/677x1440/381+1920+0 none >/dev/null
  [ "$(xrandr --listmonitors | head -n 1)" = "Monitors: 2" ] ||
    { echo "the monitors are not laid out as intended"; xrandr --listmonitors; exit 1; }
fi

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
bash "$script" "$@"
