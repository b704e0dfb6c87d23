#!/usr/bin/env bash
# A capture shows the display under the pointer (L 1920x1080 at +0+0, R 2560x1440 at
# +1920+0), or always the first one when the user says so.
. "$(dirname "$0")/lib.sh"

# A different picture on each monitor, so the overlay's pixels tell which one it shows.
convert -size 4480x1440 xc:'#1d4ed8' -fill '#fbbf24' -draw 'rectangle 100,200 499,449' \
  -fill '#be123c' -draw 'rectangle 1920,0 4479,1439' -fill '#16a34a' -draw 'rectangle 2400,300 2999,699' \
  "$KB_E2E_WORK/root.png"
display -window root "$KB_E2E_WORK/root.png" &
sleep 1
start_kestrelbay --startup

editor() { ctl capture --state editor; }
editor_has() { editor | grep -q "$1"; }
capture_window() { visible_window "Kestrelbay Capture"; }
is_open() { [ -n "$(capture_window)" ] && editor_has '"overlayActive":true' && editor_has '"imageLoaded":true'; }
closed() { [ -z "$(capture_window)" ] && editor_has '"overlayActive":false'; }
capture_now() { "$KB_BIN" --capture >>"$KB_LOG" 2>&1; }
# Every pixel of a monitor's area on screen against the same area of the picture shaded
# as the overlay shades it; the hint panel at the top is left out.
shows_shaded() {  # shows_shaded X Y W H
  local x=$1 y=$2 w=$3 h=$4 differing
  import -window root "$KB_E2E_WORK/screen.png"
  convert "$KB_E2E_WORK/screen.png" -crop "${w}x$((h - 160))+$x+$((y + 160))" +repage "$KB_E2E_WORK/got.png"
  convert "$KB_E2E_WORK/root.png" -crop "${w}x$((h - 160))+$x+$((y + 160))" +repage \
    -fill '#05070a' -colorize 47.84% "$KB_E2E_WORK/want.png"
  differing=$(compare -metric AE -fuzz 2% "$KB_E2E_WORK/got.png" "$KB_E2E_WORK/want.png" null: 2>&1 || true)
  echo "differing pixels: $differing"
  [ "$differing" = 0 ]
}

note "the pointer on the right monitor"
xdotool mousemove 3000 700
capture_now
check "a capture opens" wait_until 10 is_open
check "it holds the right monitor's 2560x1440 picture" editor_has '"naturalSize":{"width":2560,"height":1440}'
check "the overlay covers the right monitor (got $(geometry "$(capture_window)"))" \
  wait_until 5 at_geometry "$(capture_window)" "1920,0 2560x1440"
sleep 0.3
# The pointer's corner (the loupe follows a moving pointer) is left alone: the pointer
# goes to the far corner first.
xdotool mousemove 4470 1430
sleep 0.3
check "the right monitor shows its own pixels under the shade" shows_shaded 1920 0 2400 1200
xdotool key Escape
check "Escape closes it" wait_until 5 closed

note "the pointer on the left monitor"
xdotool mousemove 500 500
sleep 0.5
capture_now
check "a capture opens" wait_until 10 is_open
check "it holds the left monitor's 1920x1080 picture" editor_has '"naturalSize":{"width":1920,"height":1080}'
check "the overlay covers the left monitor (got $(geometry "$(capture_window)"))" \
  wait_until 5 at_geometry "$(capture_window)" "0,0 1920x1080"
xdotool key Escape
check "Escape closes it" wait_until 5 closed

note "Always the first display"
"$KB_CTL" --socket "$KB_SOCKET" --store set kestrelbay.desktop.alwaysFirstDisplay true >/dev/null
xdotool mousemove 3000 700
sleep 0.5
capture_now
check "a capture opens" wait_until 10 is_open
check "it holds the first display's picture although the pointer is on the right" \
  editor_has '"naturalSize":{"width":1920,"height":1080}'
check "the overlay covers the left monitor (got $(geometry "$(capture_window)"))" \
  wait_until 5 at_geometry "$(capture_window)" "0,0 1920x1080"
xdotool key Escape
check "Escape closes it" wait_until 5 closed
stop_kestrelbay
finish
