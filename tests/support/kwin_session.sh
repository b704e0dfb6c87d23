#!/usr/bin/env bash
# Runs a command inside a fresh virtual KWin (KDE Plasma's compositor) of its own: its
# own runtime folder, home, session bus and an empty system bus, stopped again on exit.
#   kwin_session.sh [--size WxH] [--outputs N] [--scale S] [--desktop-entry FILE] -- COMMAND [ARGS...]
# A desktop entry is installed for the user before KWin starts (KWin reads them once),
# its Exec lines pointing at $KB_BIN: KWin hands its screenshot interface only to a
# program that such an entry names. /usr/bin/kwin_wayland carries a file capability
# that this kind of machine refuses, so a copy without it runs. Exits 77 (ctest's skip
# code) without kwin_wayland.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v kwin_wayland >/dev/null 2>&1 ||
  { echo "SKIP: kwin_wayland is not installed (Debian packages kwin-wayland qtwayland5 plasma-wayland-protocols)"; exit 77; }
# shellcheck source=tests/support/test_user.sh
. "$here/test_user.sh"
# The session bus starts nothing on demand: the desktop portal stays out, and
# Kestrelbay's pictures can only come from KWin.
kb_bus_config=$here/private-session-bus.conf
kb_rerun_as_test_user "${BASH_SOURCE[0]}" "$@"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] ||
  exec dbus-run-session --config-file="$kb_bus_config" -- bash "$0" "$@"

size=1920x1080
outputs=1
scale=1
entry=
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --outputs) outputs=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --desktop-entry) entry=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: kwin_session.sh [--size WxH] [--outputs N] [--scale S] [--desktop-entry FILE] -- COMMAND [ARGS...]" >&2; exit 2; }

work=${KB_SESSION_WORK:-$(mktemp -d /tmp/kb-kwin.XXXXXX)}
session=$(mktemp -d "$work/session.XXXXXX")
export XDG_RUNTIME_DIR=$session/runtime HOME=$session/home XDG_CONFIG_HOME=$session/config
export XDG_DATA_HOME=$session/data XDG_CACHE_HOME=$session/cache KB_SESSION_DIR=$session
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=wayland
unset DISPLAY WAYLAND_DISPLAY

if [ -n "$entry" ]; then
  sed "s|^\(Try\)\{0,1\}Exec=[^ ]*|\1Exec=${KB_BIN:?KB_BIN names the program}|" \
    "$entry" >"$XDG_DATA_HOME/applications/$(basename "$entry")"
fi
mkdir -p "$session/bin"
cp /usr/bin/kwin_wayland "$session/bin/kwin_wayland"

system_bus_pid=$(dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/system_bus" --fork --print-pid=1)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system_bus
cleanup() {
  if [ -n "${kwin_pid:-}" ]; then kb_stop "$kwin_pid"; fi
  kill "$system_bus_pid" 2>/dev/null || true
  [ -n "${KB_SESSION_WORK:-}" ] || kb_remove_session_folder "$work"
  return 0
}
trap cleanup EXIT
dbus-update-activation-environment DBUS_SYSTEM_BUS_ADDRESS XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP \
  KDE_SESSION_VERSION XDG_SESSION_TYPE HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

"$session/bin/kwin_wayland" --virtual --width "${size%x*}" --height "${size#*x}" \
  --output-count "$outputs" --scale "$scale" --socket wayland-kb --no-lockscreen \
  >"$session/kwin.log" 2>&1 &
kwin_pid=$!
kwin_up() {
  gdbus call --timeout 2 --session --dest org.kde.KWin --object-path /org/kde/KWin/ScreenShot2 \
    --method org.freedesktop.DBus.Properties.Get org.kde.KWin.ScreenShot2 Version >/dev/null 2>&1
}
end=$((SECONDS + 60))
while [ $SECONDS -lt $end ]; do
  [ -S "$XDG_RUNTIME_DIR/wayland-kb" ] && kwin_up && break
  kill -0 "$kwin_pid" 2>/dev/null || { echo "kwin_wayland ended at start:"; cat "$session/kwin.log"; exit 1; }
  sleep 0.1
done
kwin_up || { echo "kwin_wayland did not come up"; cat "$session/kwin.log"; exit 1; }
export WAYLAND_DISPLAY=wayland-kb
dbus-update-activation-environment WAYLAND_DISPLAY

status=0
"$@" || status=$?
exit "$status"
