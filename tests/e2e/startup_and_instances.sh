#!/usr/bin/env bash
# Start-up, the single-instance hand-over, hide-on-close and the login start.
. "$(dirname "$0")/lib.sh"

note "a normal start shows the main window"
start_kestrelbay
check "main window shown" wait_until 5 is_visible Kestrelbay
check "capture window hidden" is_hidden "Kestrelbay Capture"
check "notify window hidden" is_hidden "Kestrelbay Upload"

note "closing the main window only hides it"
main=$(visible_window Kestrelbay)
xdotool windowmove "$main" 217 143
wait_until 5 at_place "$main" "217,143"
moved=$(geometry "$main")
wmctrl -c Kestrelbay
check "main window hidden after close" wait_until 5 is_hidden Kestrelbay
check "program still running" kill -0 "$KB_PID"

note "a second launch hands over and ends at once"
set +e; timeout 10 "$KB_BIN" >"$KB_E2E_WORK/second.log" 2>&1; code=$?; set -e
check "second process exits 0 (got $code)" test "$code" = 0
check "first instance shows its main window" wait_until 5 is_visible Kestrelbay
check "only one main window is shown" test "$(xdotool search --onlyvisible --name '^Kestrelbay$' | wc -l)" = 1
check "it reopens where it was ($moved, got $(geometry "$main"))" wait_until 5 at_geometry "$main" "$moved"

note "a second login start changes nothing"
wmctrl -c Kestrelbay
wait_until 5 is_hidden Kestrelbay
set +e; timeout 10 "$KB_BIN" --startup >/dev/null 2>&1; code=$?; set -e
check "second login start exits 0" test "$code" = 0
sleep 0.5
check "main window stays hidden" is_hidden Kestrelbay

note "a second launch with --capture asks the running instance for one capture"
"$KB_CTL" --socket "$KB_SOCKET" --events >"$KB_E2E_WORK/events.log" &
events_pid=$!
sleep 0.5
captures() { grep -c '"event":"kestrelbay://capture-shortcut"' "$KB_E2E_WORK/events.log" || true; }
set +e; timeout 10 "$KB_BIN" --capture >/dev/null 2>&1; code=$?; set -e
check "the second process exits 0 (got $code)" test "$code" = 0
check "one capture request" wait_until 5 eval '[ "$(captures)" -ge 1 ]'
check "the capture overlay opens" wait_until 5 is_visible "Kestrelbay Capture"
sleep 0.6
check "exactly one (got $(captures))" test "$(captures)" = 1
check "the main window stays hidden" is_hidden Kestrelbay
kill "$events_pid"
stop_kestrelbay

note "--capture without a running instance starts hidden and opens one capture"
start_kestrelbay --capture
check "the capture overlay opens" wait_until 5 is_visible "Kestrelbay Capture"
sleep 1
check "and stays open" is_visible "Kestrelbay Capture"
check "the main window stays hidden" is_hidden Kestrelbay
stop_kestrelbay

note "--STARTUP in capitals keeps everything hidden"
start_kestrelbay --STARTUP
sleep 0.5
check "main hidden on login start" is_hidden Kestrelbay
check "capture hidden on login start" is_hidden "Kestrelbay Capture"
check "commands answer on a login start" ctl main list_displays >/dev/null
stop_kestrelbay
finish
