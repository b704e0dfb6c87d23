#!/usr/bin/env bash
# Runs a command inside a fresh headless GNOME Shell of its own: its own runtime folder,
# home, session bus and an empty system bus (GNOME Shell ends without one), stopped
# again on exit. Screenshots through the desktop portal are allowed in the permission
# store (else GNOME would ask first); the Overview is closed.
#   gnome_session.sh [--monitor WxH]... -- COMMAND [ARGS...]
# Monitors are side by side, left to right (default one 1920x1080). Exits 77 (ctest's
# skip code) without gnome-shell.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v gnome-shell >/dev/null 2>&1 ||
  { echo "SKIP: gnome-shell is not installed (Debian packages gnome-shell xdg-desktop-portal-gnome gjs)"; exit 77; }
# shellcheck source=tests/support/test_user.sh
. "$here/test_user.sh"
kb_rerun_as_test_user "${BASH_SOURCE[0]}" "$@"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || exec dbus-run-session -- bash "$0" "$@"

monitors=()
while [ $# -gt 0 ]; do
  case $1 in
    --monitor) monitors+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: gnome_session.sh [--monitor WxH]... -- COMMAND [ARGS...]" >&2; exit 2; }
[ ${#monitors[@]} -gt 0 ] || monitors=(1920x1080)

work=${KB_SESSION_WORK:-$(mktemp -d /tmp/kb-gnome.XXXXXX)}
session=$(mktemp -d "$work/session.XXXXXX")
export XDG_RUNTIME_DIR=$session/runtime HOME=$session/home XDG_CONFIG_HOME=$session/config
export XDG_DATA_HOME=$session/data XDG_CACHE_HOME=$session/cache KB_SESSION_DIR=$session
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
unset DISPLAY WAYLAND_DISPLAY

system_bus_pid=$(dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/system_bus" --fork --print-pid=1)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system_bus
# GNOME Shell runs in a process group of its own: a child it forked and that hangs
# before its exec (seen at start) holds the shell's bus name and must go with it.
stop_shell() {
  kill -- -"$shell_pid" 2>/dev/null || true
  kb_stop "$shell_pid"
  kill -9 -- -"$shell_pid" 2>/dev/null || true
}
cleanup() {
  if [ -n "${shell_pid:-}" ]; then stop_shell; fi
  kill "$system_bus_pid" 2>/dev/null || true
  [ -n "${KB_SESSION_WORK:-}" ] || kb_remove_session_folder "$work"
  return 0
}
trap cleanup EXIT
# What the bus starts (the portals, dconf) lives in this session too.
dbus-update-activation-environment DBUS_SYSTEM_BUS_ADDRESS XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP \
  XDG_SESSION_TYPE XDG_SESSION_DESKTOP HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

# No animations: what is drawn is there at once.
gsettings set org.gnome.desktop.interface enable-animations false

monitor_args=()
for m in "${monitors[@]}"; do monitor_args+=(--virtual-monitor "$m"); done
# Its name comes before its objects: up once the Overview can be asked about.
shell_up() {
  gdbus call --timeout 2 --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive >/dev/null 2>&1
}
overview() {
  gdbus call --timeout 2 --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive || true
}
# Starts GNOME Shell and closes the Overview it ends its start in; fails when it does
# not get that far in time.
start_shell() {
  setsid gnome-shell --headless --wayland --no-x11 --wayland-display=wayland-kb "${monitor_args[@]}" \
    >>"$session/gnome-shell.log" 2>&1 &
  shell_pid=$!
  local end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    shell_up && break
    kill -0 "$shell_pid" 2>/dev/null || { echo "gnome-shell ended at start:"; cat "$session/gnome-shell.log"; return 1; }
    sleep 0.1
  done
  shell_up || { echo "gnome-shell did not come up"; cat "$session/gnome-shell.log"; return 1; }
  end=$((SECONDS + 10))
  while [ $SECONDS -lt $end ]; do
    [[ $(overview) == *true* ]] && break
    sleep 0.1
  done
  end=$((SECONDS + 10))
  while [ $SECONDS -lt $end ]; do
    gdbus call --timeout 2 --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
      --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "<false>" >/dev/null || true
    sleep 0.1
    [[ $(overview) == *false* ]] && return 0
  done
  echo "gnome-shell did not leave the Overview"
  return 1
}
# The bus lets the name go a moment after its owners have ended; a second start before
# that ends at once with "org.gnome.Shell already exists on bus".
shell_name_free() {
  [[ $(gdbus call --timeout 2 --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.gnome.Shell 2>/dev/null) == *false* ]]
}
# Now and then a headless GNOME Shell stops answering during its start (waiting for a
# child it forked that hangs before its exec): it gets a second start before the test
# counts as failed.
if ! start_shell; then
  stop_shell
  for _ in $(seq 100); do
    shell_name_free && break
    sleep 0.1
  done
  echo "GNOME Shell starts once more"
  start_shell || exit 1
fi
export WAYLAND_DISPLAY=wayland-kb
dbus-update-activation-environment WAYLAND_DISPLAY
# GNOME Shell, not some other daemon, is the notification service.
gdbus introspect --session --dest org.gnome.Shell.Notifications --object-path /org/freedesktop/Notifications >/dev/null
gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
  --object-path /org/freedesktop/impl/portal/PermissionStore \
  --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
  screenshot true screenshot '' "['yes']" >/dev/null

status=0
"$@" || status=$?
exit "$status"
