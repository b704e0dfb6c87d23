#!/usr/bin/env bash
# The tray icon for real, in trayer (an XEmbed tray host), and open_external_url. A
# stand-in xdg-open records the addresses the program hands to the browser.
. "$(dirname "$0")/lib.sh"

mkdir -p "$KB_E2E_WORK/bin"
cat >"$KB_E2E_WORK/bin/xdg-open" <<STUB
#!/bin/sh
echo "\$#:\$*" >>"$KB_E2E_WORK/opened.log"
STUB
chmod +x "$KB_E2E_WORK/bin/xdg-open"
export PATH=$KB_E2E_WORK/bin:$PATH
touch "$KB_E2E_WORK/opened.log"
dashboard=${KB_DASHBOARD_URL:-https://cloud.kestrelbay.app}

note "started before any tray host"
start_kestrelbay --startup
"$KB_CTL" --socket "$KB_SOCKET" --events >"$KB_E2E_WORK/events.log" &
events_pid=$!
check "one line says there is no tray" test "$(grep -c 'Kestrelbay found no system tray' "$KB_LOG")" = 1
answer=$(ctl capture show_tray_message '{"title":"t","message":"m"}' || true)
check "a tray message without a tray is a failure ($answer)" eval '[[ $answer == *"\"ok\":false"* ]]'
trayer --edge top --align right --widthtype request --height 32 >"$KB_E2E_WORK/trayer.log" 2>&1 &

# The icon is the program's window that trayer's panel embeds.
tray_icon() {
  local panel
  panel=$(xdotool search --name '^panel$' | head -n 1)
  [ -n "$panel" ] && xwininfo -tree -id "$panel" | awk '/"Kestrelbay"/{print $1; exit}'
}
has_tray_icon() { [ -n "$(tray_icon)" ]; }
check "the icon appears once the tray host starts" wait_until 5 has_tray_icon
icon=$(tray_icon || true)

note "a message from the tray: shown, and a click on it reaches the views"
# Every visible window the program names (the balloon has no class of its own to find).
shown_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null || true); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Kestrelbay ] && echo "$w"
  done | sort
}
shown_windows >"$KB_E2E_WORK/before-message"
check "show_tray_message answers null" test "$(ctl capture show_tray_message \
  '{"title":"Quick save failed","message":"Could not write /x.png: Permission denied"}')" = '{"ok":true,"result":null}'
message_window() { shown_windows | comm -13 "$KB_E2E_WORK/before-message" - | head -n 1; }
check "its balloon is on the screen" wait_until 5 eval '[ -n "$(message_window)" ]'
balloon=$(message_window || true)
if [ -n "$balloon" ]; then
  xdotool mousemove --window "$balloon" 30 40 click 1
fi
check "the click is told to the views" wait_until 5 eval \
  'grep -q "\"event\":\"kestrelbay://tray-message-clicked\"" "$KB_E2E_WORK/events.log"'

count() { grep -c "\"event\":\"kestrelbay://$1\"" "$KB_E2E_WORK/events.log" || true; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }
settle() { sleep 0.6; }  # beyond the 350 ms debounce, so counts are final
# The capture view answers a capture request with its full-screen overlay, which would
# cover the tray; it is hidden the way Alt+F4 would, and the view's next trigger cancels.
# It is hidden only once it is up: hidden before, it would come up later, on top of the
# tray and the menu, when the machine is busy.
dismiss_overlay() {
  check "the capture overlay comes up" wait_until 20 is_visible "Kestrelbay Capture"
  ctl capture set_capture_overlay '{"enabled":false}' >/dev/null
  check "and is hidden again" wait_until 5 is_hidden "Kestrelbay Capture"
}
# Closes exactly the main window (wmctrl -c would take any title holding the word).
close_main() {
  local main
  main=$(visible_window Kestrelbay)
  [ -n "$main" ] && wmctrl -i -c "$main"
  check "the main window is closed" wait_until 5 is_hidden Kestrelbay
}
sleep 0.5

note "a left click captures at the button's release"
xdotool mousemove --window "$icon" 8 8 mousedown 1
sleep 0.6
check "nothing at the press (got $(count capture-shortcut))" test "$(count capture-shortcut)" = 0
xdotool mouseup 1
check "one capture request" wait_until 5 at_least capture-shortcut 1
settle
check "exactly one (got $(count capture-shortcut))" test "$(count capture-shortcut)" = 1
dismiss_overlay

note "a double click cancels that capture and opens the app"
xdotool mousemove --window "$icon" 8 8 click --repeat 2 --delay 60 1
check "the cancel is sent" wait_until 5 at_least cancel-capture 1
check "the main window is shown" wait_until 5 is_visible Kestrelbay
settle
check "the first click of the pair captured once (got $(count capture-shortcut))" test "$(count capture-shortcut)" = 2
check "the capture window is hidden" is_hidden "Kestrelbay Capture"

# The icon's menu: a window of ours that bypasses the window manager (as the embedded
# icon and its tooltip do) and is taller than those.
menu_is_open() {
  local w info
  for w in $(xdotool search --onlyvisible --pid "$KB_PID" 2>/dev/null); do
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    grep -q 'Override Redirect State: yes' <<<"$info" || continue
    [ "$(awk '/Height:/{print $2}' <<<"$info")" -ge 100 ] && return 0
  done
  return 1
}
menu_item() {  # menu_item N: the Nth enabled item of the icon's menu
  # Keys sent before the menu is up would go elsewhere. A menu that pops up while the
  # window manager is still moving the focus away from a window just closed is closed
  # again at once; it is asked for again then.
  local tries=0
  until xdotool mousemove --window "$icon" 8 8 click 3 && wait_until 4 menu_is_open; do
    tries=$((tries + 1))
    [ "$tries" -lt 3 ] || break
  done
  check "the menu opens" menu_is_open
  sleep 0.2
  xdotool key --repeat "$1" --delay 50 Down
  xdotool key Return
  check "and closes" wait_until 10 eval '! menu_is_open'
}

note "Open app"
close_main
menu_item 1
check "Open app shows the main window" wait_until 5 is_visible Kestrelbay

note "Capture screenshot"
menu_item 2
check "the capture item sends a capture request" wait_until 5 at_least capture-shortcut 3
dismiss_overlay

note "Open web dashboard"
menu_item 3
check "the dashboard opens in the browser" wait_until 5 grep -qx "1:$dashboard" "$KB_E2E_WORK/opened.log"

note "Connection settings"
close_main
menu_item 4
check "the settings item shows the main window" wait_until 5 is_visible Kestrelbay
check "and switches it to the settings" wait_until 5 at_least open-settings 1
shows_settings() { ctl main --state mainFace | grep -qF '"section":"settings","status":"Connection settings"'; }
check "the face shows Settings and says so in its status line" wait_until 5 shows_settings

note "open_external_url"
check "an https address in capitals is opened" \
  test "$(ctl main open_external_url '{"url":"HTTPS://example.com/a?b=1"}')" = '{"ok":true,"result":null}'
check "with the address as the one argument" wait_until 5 grep -qx "1:HTTPS://example.com/a?b=1" "$KB_E2E_WORK/opened.log"
for refused in file:///etc/passwd /etc/passwd '\\\\server\\share\\x'; do
  answer=$(ctl main open_external_url "{\"url\":\"$refused\"}" || true)
  check "$refused is refused" grep -q '"ok":false' <<<"$answer"
done
sleep 0.5
check "nothing else was started" test "$(wc -l <"$KB_E2E_WORK/opened.log")" = 2

note "Quit"
menu_item 5
set +e; wait_until 10 eval '! kill -0 $KB_PID 2>/dev/null'; wait "$KB_PID"; code=$?; set -e
check "Quit ends the program with code 0 (got $code)" test "$code" = 0
kill "$events_pid" 2>/dev/null || true
finish
