#!/usr/bin/env bash
# The window commands under a real window manager: the armed capture overlay and the
# notification in its corner, as other X clients see them.
. "$(dirname "$0")/lib.sh"

wm_state() { xprop -id "$1" _NET_WM_STATE; }
has_state() { wm_state "$1" | grep -q "_NET_WM_STATE_$2"; }
# _MOTIF_WM_HINTS: flags (bit 1: decorations given), functions, decorations, ...
undecorated() { xprop -id "$1" _MOTIF_WM_HINTS | grep -Eq '= 0x[0-9a-f]*[2367abef], 0x[0-9a-f]+, 0x0,'; }
is_active() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "$(printf '0x%x' "$1")\$"; }

start_kestrelbay --startup

note "the capture overlay"
check "prepare_capture_window answers null" test "$(ctl capture prepare_capture_window)" = '{"ok":true,"result":null}'
check "the armed window stays hidden" is_hidden "Kestrelbay Capture"
check "set_capture_overlay true answers null" \
  test "$(ctl capture set_capture_overlay '{"enabled":true}')" = '{"ok":true,"result":null}'
check "the capture window is mapped" wait_until 5 is_visible "Kestrelbay Capture"
capture=$(visible_window "Kestrelbay Capture")
check "it is undecorated" undecorated "$capture"
check "it is full screen" wait_until 5 has_state "$capture" FULLSCREEN
check "it is above other windows" has_state "$capture" ABOVE
check "it has no taskbar entry" has_state "$capture" SKIP_TASKBAR
check "it has the keyboard focus" wait_until 5 is_active "$capture"
check "it covers its monitor" wait_until 5 at_geometry "$capture" "0,0 1920x1080"
check "set_capture_overlay false hides it" \
  test "$(ctl capture set_capture_overlay '{"enabled":false}')" = '{"ok":true,"result":null}'
check "the capture window is gone" wait_until 5 is_hidden "Kestrelbay Capture"
check "hiding a hidden overlay succeeds" \
  test "$(ctl capture set_capture_overlay '{"enabled":false}')" = '{"ok":true,"result":null}'

note "the notification window"
check "show_upload_notification_window answers null" \
  test "$(ctl notify show_upload_notification_window)" = '{"ok":true,"result":null}'
check "the notify window is mapped" wait_until 5 is_visible "Kestrelbay Upload"
notify=$(visible_window "Kestrelbay Upload")
# 1920 - 420 - 18 = 1482
check "it sits 18 px in from the top-right corner" wait_until 5 at_geometry "$notify" "1482,18 420x132"
check "it has no taskbar entry" has_state "$notify" SKIP_TASKBAR
check "it is above other windows" has_state "$notify" ABOVE
check "it is undecorated" undecorated "$notify"
check "it has the keyboard focus" wait_until 5 is_active "$notify"

note "a moved notification returns to its corner at the next showing"
xdotool windowmove "$notify" 300 400
check "the user can move it" wait_until 5 at_geometry "$notify" "300,400 420x132"
check "hide_upload_notification_window answers null" \
  test "$(ctl notify hide_upload_notification_window)" = '{"ok":true,"result":null}'
check "the notify window is gone" wait_until 5 is_hidden "Kestrelbay Upload"
ctl notify show_upload_notification_window >/dev/null
wait_until 5 is_visible "Kestrelbay Upload"
check "back in the corner" wait_until 5 at_geometry "$(visible_window "Kestrelbay Upload")" "1482,18 420x132"
stop_kestrelbay
finish
