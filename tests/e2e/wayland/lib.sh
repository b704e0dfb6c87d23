# shellcheck shell=bash
# Helpers for the Wayland end-to-end scripts; sourced inside the headless sway session
# that tests/support/sway_session.sh made (KB_SESSION_DIR, WAYLAND_DISPLAY, SWAYSOCK).
# KB_BIN, KB_CTL and KB_POINTER name the program, the control tool and the pointer.
set -euo pipefail

export QT_QPA_PLATFORM=wayland
KB_WORK=$KB_SESSION_DIR
KB_SOCKET=$KB_WORK/control.sock
KB_LOG=$KB_WORK/kestrelbay.log
# KB_E2E_COMMON names the shared helpers where the session copied them for its user.
# shellcheck source=tests/e2e/common.sh
. "${KB_E2E_COMMON:-$(dirname "${BASH_SOURCE[0]}")/../common.sh}"

# The views keep the API token in the keyring: one of its own, unlocked, on this bus.
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  printf e2e-keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
fi

editor() { ctl capture --state editor; }
editor_has() { editor | grep -q -- "$1"; }

# Windows as sway has them: "OUTPUT<TAB>FULLSCREEN<TAB>X,Y WxH<TAB>TITLE" per window.
sway_windows() {
  swaymsg -t get_tree -r | jq -r '
    .nodes[] | select(.type == "output") | .name as $out
    | .. | objects | select((.type == "con" or .type == "floating_con") and .name != null)
    | "\($out)\t\(.fullscreen_mode)\t\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height)\t\(.name)"'
}
window_line() { sway_windows | awk -F'\t' -v t="$1" '$4 == t' | head -n 1; }
is_shown() { [ -n "$(window_line "$1")" ]; }
is_gone() { [ -z "$(window_line "$1")" ]; }

# Keys through a virtual keyboard; without the pause the first key is sometimes lost.
key() { wtype -s 150 -k "$1"; }

# The pointer: a virtual one for the whole layout (logical pixels), fed line by line.
start_pointer() {  # start_pointer LAYOUT-WIDTH LAYOUT-HEIGHT
  mkfifo "$KB_WORK/pointer.in"
  "$KB_POINTER" "$1" "$2" <"$KB_WORK/pointer.in" >"$KB_WORK/pointer.out" 2>&1 &
  exec 8>"$KB_WORK/pointer.in"
  pointer_synced=0
}
pointer() { echo "$*" >&8; }
pointer_sync() {
  pointer_synced=$((pointer_synced + 1))
  pointer sync
  wait_until 5 bash -c "[ \$(grep -c '^ok' '$KB_WORK/pointer.out') -ge $pointer_synced ]"
}
drag() {  # drag X1 Y1 X2 Y2: press, move in steps, release
  local x1=$1 y1=$2 x2=$3 y2=$4 i
  pointer move "$x1" "$y1"
  pointer sleep 50
  pointer press
  for i in 1 2 3 4; do
    pointer move $((x1 + (x2 - x1) * i / 4)) $((y1 + (y2 - y1) * i / 4))
    pointer sleep 30
  done
  pointer release
  pointer_sync
}

# A background that differs from pixel to pixel and between outputs, drawn by swaybg:
# a small noise picture stretched over the output.
paint_background() {  # paint_background OUTPUT SEED
  local file=$KB_WORK/background-$1.png
  convert -seed "$2" -size 320x180 xc:gray +noise Random "$file"
  swaymsg -q output "$1" bg "$file" stretch
}
# swaybg draws in its own time: wait until two pictures in a row agree and show it.
background_settled() {  # background_settled OUTPUT
  grim -t ppm -o "$1" "$KB_WORK/settle-a.ppm"
  sleep 0.1
  grim -t ppm -o "$1" "$KB_WORK/settle-b.ppm"
  cmp -s "$KB_WORK/settle-a.ppm" "$KB_WORK/settle-b.ppm" &&
    [ "$(pixel "$KB_WORK/settle-a.ppm" 10 10)" != "$(pixel "$KB_WORK/settle-a.ppm" 11 10)" ]
}
differing() {  # differing A B: count of pixels that differ at all
  compare -metric AE "$1" "$2" null: 2>&1 || true
}
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

# The desktop portal with its wlroots back-end, the way a sway session has it: PipeWire
# (the back-end ends without it), the session's variables for what the bus starts, and
# the back-end started first (started on demand it sometimes hangs for half a minute).
# The back-end writes every picture to the fixed /tmp/out.png: one test at a time on the
# machine holds the lock.
portal_lock() {
  local lock=/tmp/kestrelbay-wlr-portal.lock
  [ -e "$lock" ] || (umask 0; : >"$lock") 2>/dev/null || true
  exec 7<"$lock"
  flock -w 300 7 || { echo "the wlr portal lock stayed taken"; return 1; }
  if [ -e /tmp/out.png ] && ! [ -w /tmp/out.png ]; then
    echo "/tmp/out.png belongs to another user: the wlr portal cannot write its pictures"; return 1
  fi
}
# What a test starts besides the program goes when the test ends, however it ends (PipeWire
# would outlive the session); none of it holds the lock.
started_pids=()
stop_started() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  started_pids=()
}
trap stop_started EXIT
# Whether a name on the session bus has an owner (gdbus: busctl needs systemd).
bus_name_taken() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
start_portal() {
  pipewire >"$KB_WORK/pipewire.log" 2>&1 7<&- &
  started_pids+=($!)
  # The back-end ends at once when PipeWire is not listening yet.
  wait_until 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" ||
    { echo "PipeWire did not start:"; cat "$KB_WORK/pipewire.log"; return 1; }
  dbus-update-activation-environment XDG_RUNTIME_DIR WAYLAND_DISPLAY XDG_CURRENT_DESKTOP \
    XDG_SESSION_TYPE SWAYSOCK
  /usr/libexec/xdg-desktop-portal-wlr >"$KB_WORK/portal-wlr.log" 2>&1 7<&- &
  # shellcheck disable=SC2034  # the portal script stops and resumes it
  PORTAL_WLR_PID=$!
  started_pids+=($!)
  wait_until 10 bus_name_taken org.freedesktop.impl.portal.desktop.wlr ||
    { echo "xdg-desktop-portal-wlr did not come up:"; cat "$KB_WORK/portal-wlr.log"; return 1; }
}
# The user's decision about screenshots for programs outside a sandbox: yes or no.
allow_screenshots() {
  gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
    screenshot true screenshot '' "['$1']" >/dev/null
}
contains() { [[ $1 == *"$2"* ]]; }
# Milliseconds since an earlier `now_ms`.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The picture of a capture_display answer, as a PNG file.
capture_png() {  # capture_png ANSWER-FILE PNG
  jq -r .result.dataUrl "$1" | sed 's/^data:image\/png;base64,//' | base64 -d >"$2"
}
