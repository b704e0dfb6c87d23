# shellcheck shell=bash
# Helpers for the end-to-end scripts; sourced after session.sh has set up the X session.
# KB_BIN and KB_CTL name the program and the control tool.
set -euo pipefail

KB_SOCKET=$KB_E2E_WORK/control.sock
KB_LOG=$KB_E2E_WORK/kestrelbay.log
failures=0

note() { echo "-- $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "---- program output"; cat "$KB_LOG" 2>/dev/null || true
    exit 1
  fi
}

# Starts the program in the background with the control socket; waits until it answers
# and every view has run its load sequence (whose commands then come first).
views_loaded() {
  local w
  for w in main capture notify; do
    ctl "$w" --state view 2>/dev/null | grep -q '"loaded":true' || return 1
  done
}
start_kestrelbay() {
  rm -f "$KB_SOCKET"
  KESTRELBAY_CONTROL_SOCKET=$KB_SOCKET "$KB_BIN" "$@" >>"$KB_LOG" 2>&1 &
  KB_PID=$!
  # Up to 30 s: a start on a loaded machine takes longer than the usual second.
  for _ in $(seq 300); do
    [ -S "$KB_SOCKET" ] && views_loaded && return 0
    kill -0 "$KB_PID" 2>/dev/null || { echo "program ended early"; cat "$KB_LOG"; return 1; }
    sleep 0.1
  done
  echo "program did not answer on its control socket"; return 1
}
stop_kestrelbay() {
  kill "$KB_PID" 2>/dev/null || true
  wait "$KB_PID" 2>/dev/null || true
}

ctl() {  # ctl WINDOW COMMAND [JSON]
  "$KB_CTL" --socket "$KB_SOCKET" --window "$@"
}

# Visible windows with exactly this title.
visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
wait_until() {  # wait_until SECONDS command...
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while [ $SECONDS -le $end ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
is_visible() { [ -n "$(visible_window "$1")" ]; }
is_hidden() { [ -z "$(visible_window "$1")" ]; }
geometry() {  # x,y WxH of a window's inside as placed on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x "," y " " w "x" h}'
}
at_geometry() { [ "$(geometry "$1")" = "$2" ]; }
at_place() { [ "$(geometry "$1" | cut -d' ' -f1)" = "$2" ]; }

# openbox's stock configuration binds Print and Alt+Print to scrot. Drops those two
# bindings and waits until another client (kb-grab-keys, KB_GRAB_KEYS) can have Print.
KB_GRAB_KEYS=${KB_GRAB_KEYS:-$(dirname "$KB_BIN")/../tests/e2e/kb-grab-keys}
print_is_free() { [ "$(timeout 1 "$KB_GRAB_KEYS" Print 2>/dev/null || true)" = grabbed ]; }
free_print_key() {
  mkdir -p "$XDG_CONFIG_HOME/openbox"
  sed '/<keybind key="\(A-\)\?Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$XDG_CONFIG_HOME/openbox/rc.xml"
  openbox --reconfigure
  wait_until 5 print_is_free || { echo "openbox still holds Print"; return 1; }
}
