#!/usr/bin/env bash
# Shortcuts that another X client holds: Alt+Shift+D stops the start-up, Print Screen is
# reported and still reaches the program through the capture key hook.
. "$(dirname "$0")/lib.sh"

free_print_key
hold_keys() {  # hold_keys COMBINATION: another client grabs it until killed
  "$KB_GRAB_KEYS" "$1" >"$KB_E2E_WORK/holder.out" &
  holder=$!
  wait_until 5 grep -q grabbed "$KB_E2E_WORK/holder.out"
}

note "Alt+Shift+D held by another client"
hold_keys alt+shift+d
set +e; timeout 20 "$KB_BIN" >"$KB_E2E_WORK/refused.log" 2>&1; code=$?; set -e
check "start-up fails with a non-zero exit code (got $code)" test "$code" -ne 0 -a "$code" -ne 124
check "the message names the shortcut" grep -qx \
  "Kestrelbay could not start: Alt+Shift+D could not be registered: the key combination is held by another X client (BadAccess)" \
  "$KB_E2E_WORK/refused.log"
check "no window was shown" is_hidden Kestrelbay
kill "$holder"; wait "$holder" 2>/dev/null || true

note "Print Screen held by another client"
hold_keys Print
start_kestrelbay --startup
check "the refusal is written to standard error" grep -qx \
  "Kestrelbay could not register Print Screen: the key combination is held by another X client (BadAccess)" "$KB_LOG"
check "and nothing else about shortcuts" test "$(grep -c 'could not register' "$KB_LOG")" = 1
"$KB_CTL" --socket "$KB_SOCKET" --events >"$KB_E2E_WORK/events.log" &
events_pid=$!
sleep 0.5
captures() { grep -c '"event":"kestrelbay://capture-shortcut"' "$KB_E2E_WORK/events.log" || true; }
xdotool key Print
has_capture() { [ "$(captures)" -ge 1 ]; }
check "Print still gives a capture request through the hook" wait_until 5 has_capture
sleep 0.6
check "exactly one" test "$(captures)" = 1
xdotool keydown Print
sleep 2
xdotool keyup Print
sleep 0.6
check "holding it for 2 s gives one more through the hook alone (got $(captures))" test "$(captures)" = 2
kill "$events_pid" "$holder"
stop_kestrelbay
finish
