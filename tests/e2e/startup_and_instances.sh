#!/usr/bin/env bash
# Start-up, the single-instance hand-over, hide-on-close and the login start.
. "$(dirname "$0")/lib.sh"

note "a normal start shows the main window"
start_kestrelbay
check "main window shown" wait_until 5 is_visible Kestrelbay
check "capture window hidden" is_hidden "Kestrelbay Capture"
check "notify window hidden" is_hidden "Kestrelbay Upload"

note "closing the main window only hides it"
wmctrl -c Kestrelbay
check "main window hidden after close" wait_until 5 is_hidden Kestrelbay
check "program still running" kill -0 "$KB_PID"

note "a second launch hands over and ends at once"
set +e; timeout 10 "$KB_BIN" >"$KB_E2E_WORK/second.log" 2>&1; code=$?; set -e
check "second process exits 0 (got $code)" test "$code" = 0
check "first instance shows its main window" wait_until 5 is_visible Kestrelbay
check "only one main window is shown" test "$(xdotool search --onlyvisible --name '^Kestrelbay$' | wc -l)" = 1

note "a second login start changes nothing"
wmctrl -c Kestrelbay
wait_until 5 is_hidden Kestrelbay
set +e; timeout 10 "$KB_BIN" --startup >/dev/null 2>&1; code=$?; set -e
check "second login start exits 0" test "$code" = 0
sleep 0.5
check "main window stays hidden" is_hidden Kestrelbay
stop_kestrelbay

note "--STARTUP in capitals keeps everything hidden"
start_kestrelbay --STARTUP
sleep 0.5
check "main hidden on login start" is_hidden Kestrelbay
check "capture hidden on login start" is_hidden "Kestrelbay Capture"
check "commands answer on a login start" ctl main list_displays >/dev/null
stop_kestrelbay
finish
