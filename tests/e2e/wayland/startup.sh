#!/usr/bin/env bash
# On a Wayland desktop (sway) the program starts without any X11 display, says which
# key to bind, and `kestrelbay --capture` opens one capture per launch: a second one
# closes it, Escape too.
. "$(dirname "$0")/lib.sh"

check "no X11 display is around" test -z "${DISPLAY:-}"
start_kestrelbay
check "the start-up did not fail" bash -c "! grep -q 'could not start' '$KB_LOG'"
# Once the desktop has said it binds no shortcut for programs.
check "it says the line to bind in sway" wait_until 10 grep -qF 'bindsym Print exec kestrelbay --capture' "$KB_LOG"
check "it says there is no tray" grep -qF 'Kestrelbay found no system tray' "$KB_LOG"
check "the main window is shown" wait_until 5 is_shown Kestrelbay
displays=$(ctl main list_displays)
check "the output is listed at its size ($displays)" \
  test "$displays" = '{"ok":true,"result":[{"index":0,"name":"Display 1","width":1920,"height":1080}]}'

"$KB_CTL" --socket "$KB_SOCKET" --events >"$KB_WORK/events.log" &
events_pid=$!
sleep 0.3
captures() { grep -c '"event":"kestrelbay://capture-shortcut"' "$KB_WORK/events.log" || true; }
open_and_loaded() { is_shown "Kestrelbay Capture" && editor_has '"imageLoaded":true'; }

note "kestrelbay --capture hands over to the running program"
check "the launch ends at once" timeout 10 "$KB_BIN" --capture
check "the capture opens" wait_until 10 open_and_loaded
line=$(window_line "Kestrelbay Capture")
check "full screen over the whole output ($line)" \
  bash -c "[[ '$line' == HEADLESS-1$'\t'1$'\t'0,0\ 1920x1080$'\t'* ]]"
sleep 0.6
check "one launch gave one capture request (got $(captures))" test "$(captures)" = 1
check "the capture window has the keyboard" \
  bash -c "swaymsg -t get_tree -r | jq -e '.. | objects | select(.name == \"Kestrelbay Capture\") | .focused' >/dev/null"

note "Escape closes it"
key Escape
check "the capture window is gone" wait_until 5 is_gone "Kestrelbay Capture"
check "the editor is idle again" wait_until 5 editor_has '"overlayActive":false,"imageLoaded":false,"busy":false'

note "a second launch while it is open closes it"
sleep 0.5
"$KB_BIN" --capture
check "the capture opens again" wait_until 10 open_and_loaded
sleep 0.5
"$KB_BIN" --capture
check "the next launch closes it" wait_until 5 is_gone "Kestrelbay Capture"
kill "$events_pid" 2>/dev/null || true
stop_kestrelbay
finish
