#!/usr/bin/env bash
# Print Screen opens the captured picture full screen, a drag selects an area, Escape
# closes it again. Leaves a screenshot of the face with a selection in KB_ARTIFACTS.
. "$(dirname "$0")/lib.sh"

artifacts=${KB_ARTIFACTS:-/tmp}
mkdir -p "$artifacts"
read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')

free_print_key
# A known picture on the root window, so the overlay has something to show.
convert -size "${width}x${height}" xc:'#1d4ed8' -fill '#fbbf24' -draw 'rectangle 100,200 499,449' \
  -fill '#16a34a' -draw "rectangle $((width - 400)),$((height - 250)) $((width - 101)),$((height - 51))" \
  "$KB_E2E_WORK/root.png"
display -window root "$KB_E2E_WORK/root.png" &
sleep 1
start_kestrelbay --startup

editor() { "$KB_CTL" --socket "$KB_SOCKET" --window capture --state editor; }
editor_has() { editor | grep -q "$1"; }
capture_window() { visible_window "Kestrelbay Capture"; }
is_open() { [ -n "$(capture_window)" ] && editor_has '"overlayActive":true'; }

import -window root "$KB_E2E_WORK/before.png"
check "the editor starts idle" editor_has '"overlayActive":false,"imageLoaded":false,"busy":false,"selection":null'

xdotool key Print
check "Print opens the capture window" wait_until 5 is_open
geometry=$(xwininfo -id "$(capture_window)" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
check "the capture window covers the screen ($geometry)" test "$geometry" = "${width}x${height}"
check "the editor holds the loaded picture" editor_has "\"imageLoaded\":true,\"busy\":false,\"selection\":null,\"naturalSize\":{\"width\":$width,\"height\":$height}"

# The screen now shows the captured picture under the shade (#05070a at alpha 0x7a);
# the hint panel at the top is left out of the comparison.
sleep 0.3
import -window root "$KB_E2E_WORK/during.png"
convert "$KB_E2E_WORK/before.png" -fill '#05070a' -colorize 47.84% "$KB_E2E_WORK/expected.png"
below_hint="${width}x$((height - 160))+0+160"
convert "$KB_E2E_WORK/during.png" -crop "$below_hint" +repage "$KB_E2E_WORK/during-crop.png"
convert "$KB_E2E_WORK/expected.png" -crop "$below_hint" +repage "$KB_E2E_WORK/expected-crop.png"
differing=$(compare -metric AE -fuzz 2% "$KB_E2E_WORK/during-crop.png" "$KB_E2E_WORK/expected-crop.png" null: 2>&1 || true)
check "the screen shows the shaded capture (differing pixels: $differing)" test "$differing" = 0

note "drag a selection"
xdotool mousemove 150 250 mousedown 1 mousemove 300 320 mousemove 450 400 mouseup 1
selected() { editor_has '"selection":{"x":150,"y":250,"width":300,"height":150}'; }
check "the drag selected 300x150 at 150,250" wait_until 5 selected
check "the rectangle tool in red took over" editor_has '"tool":"rectangle","color":"#dc2626"'
xdotool mousemove 600 500
sleep 0.3
import -window root "$artifacts/capture-face.png"
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
near() {  # near HEX HEX: every channel within 3
  local a=$1 b=$2 i
  for i in 0 2 4; do
    local d=$(( 16#${a:$i:2} - 16#${b:$i:2} ))
    [ "${d#-}" -le 3 ] || return 1
  done
}
# Inside the box the picture shows through the faint teal fill; outside it stays shaded.
convert "$KB_E2E_WORK/before.png" -fill '#14b8a6' -colorize 7.84% "$KB_E2E_WORK/tinted.png"
face=$artifacts/capture-face.png
check "inside the selection the picture shows undimmed" near "$(pixel "$face" 300 330)" "$(pixel "$KB_E2E_WORK/tinted.png" 300 330)"
check "outside the selection stays shaded" near "$(pixel "$face" 120 600)" "$(pixel "$KB_E2E_WORK/expected.png" 120 600)"

note "Escape closes"
xdotool key Escape
closed() { [ -z "$(capture_window)" ]; }
check "Escape hides the capture window" wait_until 5 closed
reset_done() { editor_has '"overlayActive":false,"imageLoaded":false,"busy":false,"selection":null,"naturalSize":null,"tool":"crop","color":"#dc2626","status":"Ready"'; }
check "the editor is reset" wait_until 5 reset_done

note "a second trigger closes an open capture"
sleep 0.5
xdotool key Print
check "Print opens it again" wait_until 5 is_open
sleep 0.5
xdotool key Print
check "the next Print closes it" wait_until 5 closed
check "and resets the editor" wait_until 5 reset_done

stop_kestrelbay
finish
