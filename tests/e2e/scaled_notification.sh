#!/usr/bin/env bash
# The notification's corner at a fractional scale, on the right one of two monitors
# (L 1920x1080 at +0+0, R 2560x1440 at +1920+0): placed in physical pixels, rounded once.
. "$(dirname "$0")/lib.sh"

export QT_SCALE_FACTOR=1.5
start_kestrelbay --startup

ctl notify show_upload_notification_window >/dev/null
check "the notify window is mapped" wait_until 5 is_visible "Kestrelbay Upload"
notify=$(visible_window "Kestrelbay Upload")
# 1920 - 438 = 1482
check "on the left monitor it sits at 1482,18 (got $(geometry "$notify"))" \
  wait_until 5 at_geometry "$notify" "1482,18 420x132"

note "moved onto the right monitor, the next showing puts it in that monitor's corner"
xdotool windowmove "$notify" 3000 600
wait_until 5 at_place "$notify" "3000,600"
ctl notify hide_upload_notification_window >/dev/null
wait_until 5 is_hidden "Kestrelbay Upload"
ctl notify show_upload_notification_window >/dev/null
wait_until 5 is_visible "Kestrelbay Upload"
# 1920 + 2560 - 438 = 4042
check "at 4042,18 (got $(geometry "$notify"))" wait_until 5 at_geometry "$notify" "4042,18 420x132"
stop_kestrelbay
finish
