# shellcheck shell=bash
# What every end-to-end script uses, X11 or Wayland: reporting, waiting, the control
# tool and starting the program. Sourced by lib.sh and wayland/lib.sh once they have set
# KB_SOCKET and KB_LOG; KB_BIN and KB_CTL name the program and the control tool.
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
wait_until() {  # wait_until SECONDS command...
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while [ $SECONDS -le $end ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

ctl() {  # ctl WINDOW COMMAND [JSON]
  "$KB_CTL" --socket "$KB_SOCKET" --window "$@"
}

# Starts the program in the background with the control socket; waits until it answers
# and every view has run its load sequence (whose commands then come first). Descriptor
# 7 (the portal lock a Wayland test may hold) is not passed on.
views_loaded() {
  local w
  for w in main capture notify; do
    ctl "$w" --state view 2>/dev/null | grep -q '"loaded":true' || return 1
  done
}
start_kestrelbay() {
  rm -f "$KB_SOCKET"
  KESTRELBAY_CONTROL_SOCKET=$KB_SOCKET "$KB_BIN" "$@" >>"$KB_LOG" 2>&1 7<&- &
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
