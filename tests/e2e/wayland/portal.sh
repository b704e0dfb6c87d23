#!/usr/bin/env bash
# Captures through the desktop portal (forced with KESTRELBAY_WAYLAND_CAPTURE=portal), as
# on desktops without wlr-screencopy. Two outputs: HEADLESS-1 960x540 at scale 1.5
# (640x360 logical) at 0,0, HEADLESS-2 960x540 at 640,0. The portal pictures the whole
# layout at 1.5: the scaled output's picture equals grim's pixel for pixel, the plain
# one's is brought back to its 960x540. A refusal, a portal that never answers and no
# portal at all each fail the capture with a message that says what to do, in time.
# (The portal 1.16 lets every program outside a sandbox take screenshots whatever the
# permission store says; a refusal is made here by a portal whose picture cannot be
# written while nothing is decided.)
. "$(dirname "$0")/lib.sh"

portal_lock
start_portal
allow_screenshots yes
mako >"$KB_WORK/mako.log" 2>&1 7<&- &
started_pids+=($!)

paint_background HEADLESS-1 1
paint_background HEADLESS-2 2
check "the backgrounds are drawn" wait_until 10 background_settled HEADLESS-1
check "the backgrounds are drawn" wait_until 10 background_settled HEADLESS-2
grim -t ppm -o HEADLESS-1 "$KB_WORK/grim-1.ppm"
grim -t ppm -o HEADLESS-2 "$KB_WORK/grim-2.ppm"
KESTRELBAY_WAYLAND_CAPTURE=portal start_kestrelbay --startup
# The portal 1.16 has no GlobalShortcuts: the key is bound in the desktop.
check "the portal binds no shortcut, so the key advice is said" \
  wait_until 10 grep -qF 'bindsym Print exec kestrelbay --capture' "$KB_LOG"

displays=$(ctl main list_displays)
check "both outputs are listed at their physical size ($displays)" test "$displays" = \
  '{"ok":true,"result":[{"index":0,"name":"Display 1","width":960,"height":540},{"index":1,"name":"Display 2","width":960,"height":540}]}'

note "each output cut from the portal's picture"
start=$(now_ms)
ctl capture capture_display '{"displayIndex":0}' >"$KB_WORK/capture-0.json"
note "capture of display 1 through the portal: $(($(now_ms) - start)) ms"
start=$(now_ms)
ctl capture capture_display '{"displayIndex":1}' >"$KB_WORK/capture-1.json"
note "capture of display 2 through the portal: $(($(now_ms) - start)) ms"
check "both captures succeed" grep -q '"ok":true' "$KB_WORK/capture-0.json" "$KB_WORK/capture-1.json"
capture_png "$KB_WORK/capture-0.json" "$KB_WORK/capture-0.png"
capture_png "$KB_WORK/capture-1.json" "$KB_WORK/capture-1.png"
check "the scaled output's picture is 960x540" test "$(identify -format '%wx%h' "$KB_WORK/capture-0.png")" = 960x540
check "the plain output's picture is 960x540" test "$(identify -format '%wx%h' "$KB_WORK/capture-1.png")" = 960x540
check "the scaled output equals grim's, pixel for pixel ($(differing "$KB_WORK/capture-0.png" "$KB_WORK/grim-1.ppm") differ)" \
  test "$(differing "$KB_WORK/capture-0.png" "$KB_WORK/grim-1.ppm")" = 0
# Drawn at 1.5 by the portal and brought back: close to grim's, not equal.
error=$(compare -metric RMSE "$KB_WORK/capture-1.png" "$KB_WORK/grim-2.ppm" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
check "the plain output is grim's picture, resampled (RMSE $error)" awk -v e="$error" 'BEGIN { exit !(e < 0.03) }'
swapped=$(compare -metric RMSE "$KB_WORK/capture-1.png" "$KB_WORK/grim-1.ppm" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
check "and not the other output's (RMSE $swapped)" awk -v e="$swapped" 'BEGIN { exit !(e > 0.1) }'
check "the portal's throw-away picture is gone" test ! -e /tmp/out.png

note "kestrelbay --capture opens the overlay with the portal's picture"
open_and_loaded() { is_shown "Kestrelbay Capture" && editor_has '"imageLoaded":true'; }
"$KB_BIN" --capture
check "the capture opens" wait_until 15 open_and_loaded
check "its picture is the output's physical size" editor_has '"naturalSize":{"width":960,"height":540}'
key Escape
check "Escape closes it" wait_until 5 is_gone "Kestrelbay Capture"

note "a refusal says where to allow screenshots"
gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
  --object-path /org/freedesktop/impl/portal/PermissionStore \
  --method org.freedesktop.impl.portal.PermissionStore.DeletePermission screenshot screenshot '' >/dev/null
# The back-end's fixed picture file cannot be written: the portal answers "no".
mkdir /tmp/out.png
trap 'rmdir /tmp/out.png 2>/dev/null || true; stop_started' EXIT
start=$(now_ms)
refused=$(ctl capture capture_display '{"displayIndex":0}' || true)
took=$(($(now_ms) - start))
rmdir /tmp/out.png
trap stop_started EXIT
check "the capture fails with what to do: $refused" contains "$refused" \
  'the desktop portal did not allow Kestrelbay to take a screenshot: allow screenshots for Kestrelbay'
check "at once ($took ms)" test "$took" -lt 4000
notified() { makoctl list | grep -q 'Kestrelbay could not take the screenshot'; }
check "the desktop shows it as a notification" wait_until 5 notified
check "and the standard error stream says it" grep -q 'Kestrelbay could not take the screenshot: ' "$KB_LOG"

note "a portal that never answers"
allow_screenshots yes
kill -STOP "$PORTAL_WLR_PID"
start=$(now_ms)
{ ctl capture capture_display '{"displayIndex":0}' || true; } >"$KB_WORK/stuck.json" &
stuck_pid=$!
sleep 1
# The main thread is not held by the wait: the capture view's state answers at once.
asked=$(now_ms)
check "the program answers while the portal is silent" views_loaded
answered=$(($(now_ms) - asked))
check "within a second ($answered ms)" test "$answered" -lt 1000
wait "$stuck_pid" || true
took=$(($(now_ms) - start))
stuck=$(cat "$KB_WORK/stuck.json")
kill -CONT "$PORTAL_WLR_PID"
check "the capture fails: $stuck" contains "$stuck" 'the desktop portal did not answer within 5 s'
check "at the limit ($took ms)" test "$took" -ge 4900 -a "$took" -lt 9000
stop_kestrelbay
# The resumed back-end may still write its picture.
sleep 1
rm -f /tmp/out.png

note "no portal at all"
# A session bus on which nothing can be started.
empty_bus=$(dbus-daemon --config-file="$KB_PRIVATE_BUS_CONF" --print-address=1 --print-pid=1 --fork 7<&-)
started_pids+=("$(echo "$empty_bus" | sed -n 2p)")
DBUS_SESSION_BUS_ADDRESS=$(echo "$empty_bus" | head -n 1) KESTRELBAY_WAYLAND_CAPTURE=portal \
  start_kestrelbay --startup
start=$(now_ms)
absent=$(ctl capture capture_display '{"displayIndex":0}' || true)
took=$(($(now_ms) - start))
check "the capture says what to install: $absent" contains "$absent" \
  'no desktop portal runs on this desktop: install xdg-desktop-portal'
check "at once ($took ms)" test "$took" -lt 4000
stop_kestrelbay
finish
