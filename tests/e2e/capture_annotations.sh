#!/usr/bin/env bash
# Annotations drawn with the real mouse and keys show on the control socket: a
# rectangle inside the selection, undo with Ctrl+Z, redo with Ctrl+Y.
. "$(dirname "$0")/lib.sh"

free_print_key
start_kestrelbay --startup

editor() { "$KB_CTL" --socket "$KB_SOCKET" --window capture --state editor; }
editor_has() { editor | grep -q -- "$1"; }
is_open() { [ -n "$(visible_window "Kestrelbay Capture")" ] && editor_has '"imageLoaded":true'; }

xdotool key Print
check "Print opens the capture" wait_until 5 is_open
sleep 0.3
xdotool mousemove 100 100 mousedown 1 mousemove 400 300 mousemove 700 500 mouseup 1
check "an area is selected" wait_until 5 editor_has '"tool":"rectangle"'

note "draw a rectangle"
xdotool mousemove 200 150 mousedown 1 mousemove 260 190 mousemove 320 230 mouseup 1
drawn() { editor_has '"type":"rectangle","color":"#dc2626","rect":{"x":200,"y":150,"width":120,"height":80},"strokeWidth":2,"shapeKind":"rectangle"'; }
check "the rectangle is in the document" wait_until 5 drawn
check "and says so" editor_has '"status":"Rectangle added"'

note "undo and redo"
xdotool key ctrl+z
check "Ctrl+Z removes it" wait_until 5 editor_has '"annotations":\[\],'
check "and keeps it for redo" editor_has '"redoDepth":1'
xdotool key ctrl+y
check "Ctrl+Y brings it back" wait_until 5 drawn
check "the redo list is empty again" editor_has '"redoDepth":0'

xdotool key Escape
check "Escape closes the capture and drops the annotations" \
  wait_until 5 editor_has '"overlayActive":false.*"annotations":\[\],"draft":null'

stop_kestrelbay
finish
