#!/usr/bin/env bash
# P pins the selected area: a frameless window at the same place and size, with the
# selection's pixels, above a window raised after it; several at once; Escape and a
# double click close them; a drag moves one. T copies an area's text, read by the text
# module the program loads from beside it. Leaves a screenshot in KB_ARTIFACTS.
. "$(dirname "$0")/lib.sh"

artifacts=${KB_ARTIFACTS:-/tmp}
mkdir -p "$artifacts"
# Every pixel of the picture differs from its neighbours somewhere, so a shifted or
# scaled pin shows.
convert -size 1280x720 gradient:'#1d4ed8'-'#fbbf24' -fill '#16a34a' -draw 'circle 330,260 390,320' \
  -fill '#f8fafc' -draw 'rectangle 760,60 1160,140' -fill '#111827' -pointsize 30 \
  -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -annotate +790+112 'Invoice 2048 paid' \
  -fill '#be123c' -draw 'rectangle 420,180 470,350' -fill white -pointsize 28 -annotate +230,210 'Pinned 42' \
  -depth 8 "$KB_E2E_WORK/root.png"
convert -size 1280x720 xc:'#334155' "$KB_E2E_WORK/other.png"
display -window root "$KB_E2E_WORK/root.png" &
sleep 1
free_print_key
start_kestrelbay --startup

editor_has() { ctl capture --state editor | grep -q "$1"; }
capture_window() { visible_window "Kestrelbay Capture"; }
is_open() { [ -n "$(capture_window)" ] && editor_has '"overlayActive":true' && editor_has '"imageLoaded":true'; }
pins() { xdotool search --onlyvisible --name '^Kestrelbay Pin$' 2>/dev/null || true; }
pin_count() { pins | grep -c . || true; }
has_pins() { [ "$(pin_count)" = "$1" ]; }
# The screen's pixels in an area against the original picture's.
area_matches() {  # area_matches W H X Y
  import -window root "$KB_E2E_WORK/screen.png"
  convert "$KB_E2E_WORK/screen.png" -crop "$1x$2+$3+$4" +repage "$KB_E2E_WORK/got.png"
  convert "$KB_E2E_WORK/root.png" -crop "$1x$2+$3+$4" +repage "$KB_E2E_WORK/want.png"
  local differing
  differing=$(compare -metric AE "$KB_E2E_WORK/got.png" "$KB_E2E_WORK/want.png" null: 2>&1 || true)
  echo "differing pixels: $differing"
  [ "$differing" = 0 ] && return 0
  cp "$KB_E2E_WORK/got.png" "$artifacts/pin-got.png"
  cp "$KB_E2E_WORK/want.png" "$artifacts/pin-want.png"
  return 1
}
pin_area() {  # pin_area X1 Y1 X2 Y2: a capture, a drag from corner to corner, P
  xdotool key Print
  wait_until 10 is_open || { fail "the capture did not open"; return 1; }
  xdotool mousemove "$1" "$2" mousedown 1 mousemove $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 )) mousemove "$3" "$4" mouseup 1
  wait_until 5 editor_has '"tool":"rectangle"' || { fail "no area was selected"; return 1; }
  xdotool key p
}

note "T copies the text of the area"
xdotool key Print
check "the capture opened" wait_until 10 is_open
xdotool mousemove 765 65 mousedown 1 mousemove 950 100 mousemove 1155 135 mouseup 1
check "the area is selected" wait_until 5 editor_has '"tool":"rectangle"'
xdotool key t
check "the status counts the line copied" wait_until 20 editor_has '"status":"Copied 1 line of text"'
note "$(ctl capture --state editor | grep -o '"status":"[^"]*"')"
clip=$(xclip -o -selection clipboard 2>/dev/null || true)
check "the clipboard holds the text (got '$clip')" test "$clip" = "Invoice 2048 paid"
xdotool key Escape
check "the capture closed" wait_until 5 editor_has '"overlayActive":false'

note "pin 320x240 at 200,150"
pin_area 200 150 520 390
check "one pin window shows" wait_until 5 has_pins 1
first=$(pins | head -n 1)
check "the capture closed" wait_until 5 editor_has '"overlayActive":false'
check "the pin sits where the area was, at its size (got $(geometry "$first"))" \
  wait_until 5 at_geometry "$first" "200,150 320x240"

note "the desktop changes under it"
display -window root "$KB_E2E_WORK/other.png" &
sleep 1
check "the pin shows the selection's pixels" area_matches 320 240 200 150

note "a window raised afterwards"
display -title covering -geometry 700x500+100+100 "$KB_E2E_WORK/other.png" &
covering_pid=$!
covering=""
for _ in $(seq 50); do covering=$(xdotool search --onlyvisible --name '^covering$' 2>/dev/null | head -n 1 || true); [ -n "$covering" ] && break; sleep 0.1; done
check "the covering window is up" test -n "$covering"
xdotool windowactivate --sync "$covering" windowraise "$covering" 2>/dev/null || true
sleep 0.5
import -window root "$KB_E2E_WORK/covered.png"
covered_pixel=$(convert "$KB_E2E_WORK/covered.png" -format '%[hex:p{650,550}]' info: | cut -c1-6)
check "the new window covers the area around the pin ($covered_pixel)" test "$covered_pixel" = 334155
check "the pin stays on top of it" area_matches 320 240 200 150
import -window root "$artifacts/capture-pin.png"
kill "$covering_pid" 2>/dev/null || true

note "a second pin"
pin_area 700 300 900 460
check "two pins show" wait_until 5 has_pins 2
second=$(pins | grep -v "^$first\$" | head -n 1)
check "the second sits at 700,300 200x160 (got $(geometry "$second"))" \
  wait_until 5 at_geometry "$second" "700,300 200x160"
check "the first is still there" at_geometry "$first" "200,150 320x240"

note "a drag moves the first"
xdotool mousemove 300 250 mousedown 1 mousemove 320 260 mousemove 350 280 mouseup 1
check "it moved by 50,30 (got $(geometry "$first"))" wait_until 5 at_geometry "$first" "250,180 320x240"

note "Escape closes the pin that has the keyboard"
xdotool mousemove 800 380 click 1
xdotool key --window "$second" Escape 2>/dev/null || xdotool key Escape
check "one pin is left" wait_until 5 has_pins 1
check "it is the first" test "$(pins | head -n 1)" = "$first"

note "a double click closes the other"
xdotool mousemove 400 300 click --repeat 2 --delay 80 1
check "no pin is left" wait_until 5 has_pins 0
check "the program runs on" kill -0 "$KB_PID"
stop_kestrelbay
finish
