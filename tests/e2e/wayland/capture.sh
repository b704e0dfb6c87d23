#!/usr/bin/env bash
# Two outputs: HEADLESS-1 1920x1080 at scale 1.5 (1280x720 logical) at 0,0, HEADLESS-2
# 1920x1080 at 1280,0. The first listed display is captured: its picture equals grim's,
# pixel for pixel, and the overlay covers that output. A selection with a rectangle
# saved with S and copied with C gives the same picture; Escape closes.
. "$(dirname "$0")/lib.sh"

paint_background HEADLESS-1 1
paint_background HEADLESS-2 2
check "the background is drawn" wait_until 10 background_settled HEADLESS-1
grim -o HEADLESS-1 "$KB_WORK/grim-1.png"
start_kestrelbay --startup
start_pointer 3200 1080

displays=$(ctl main list_displays)
check "both outputs are listed left to right at their physical size ($displays)" test "$displays" = \
  '{"ok":true,"result":[{"index":0,"name":"Display 1","width":1920,"height":1080},{"index":1,"name":"Display 2","width":1920,"height":1080}]}'

open_and_loaded() { is_shown "Kestrelbay Capture" && editor_has '"imageLoaded":true'; }
rectangle_added() { editor_has '"status":"Rectangle added"'; }
# Opens a capture, selects 400x300 at 100,100 (logical) and frames 100x80 inside it.
edit_capture() {
  sleep 0.3  # the pointer hides once it rests
  "$KB_BIN" --capture
  wait_until 10 open_and_loaded || return 1
  sleep 0.3
  drag 100 100 500 400
  wait_until 5 editor_has '"selection":{"x":100,"y":100,"width":400,"height":300}' || return 1
  drag 150 150 250 230
  wait_until 5 rectangle_added
}

note "the capture of the scaled output"
check "a capture with a selection and a rectangle" edit_capture
line=$(window_line "Kestrelbay Capture")
check "the overlay covers HEADLESS-1 full screen ($line)" \
  bash -c "[[ '$line' == HEADLESS-1$'\t'1$'\t'0,0\ 1280x720$'\t'* ]]"
check "the picture is the output's physical size" editor_has '"naturalSize":{"width":1920,"height":1080}'
key s
folder=$HOME/Pictures/Kestrelbay
saved_file() { ls "$folder"/*.png 2>/dev/null | head -n 1; }
has_saved() { [ -n "$(saved_file)" ]; }
check "S saves a file" wait_until 5 has_saved
saved=$(saved_file)
check "S closes the capture" wait_until 5 is_gone "Kestrelbay Capture"
check "the file is the selection in physical pixels, 600x450" test "$(identify -format '%wx%h' "$saved")" = 600x450
# Right of the frame the file holds grim's pixels of the same place, exactly.
convert "$saved" -crop 300x450+300+0 +repage "$KB_WORK/saved-right.png"
convert "$KB_WORK/grim-1.png" -crop 300x450+450+150 +repage "$KB_WORK/grim-right.png"
check "the saved pixels equal grim's ($(differing "$KB_WORK/saved-right.png" "$KB_WORK/grim-right.png") differ)" \
  test "$(differing "$KB_WORK/saved-right.png" "$KB_WORK/grim-right.png")" = 0
for at in "75 120" "225 120" "150 75" "150 195"; do
  set -- $at
  check "the frame is red at $1,$2" test "$(pixel "$saved" "$1" "$2")" = DC2626
done

note "C copies the same picture"
sleep 0.5
check "the same capture again" edit_capture
key c
check "the status says so" wait_until 5 editor_has '"status":"Image copied"'
check "the capture stays open" is_shown "Kestrelbay Capture"
on_clipboard() { wl-paste -t image/png >"$KB_WORK/clipboard.png" 2>/dev/null && [ -s "$KB_WORK/clipboard.png" ]; }
check "the clipboard holds a PNG" wait_until 5 on_clipboard
check "the clipboard's picture equals the saved file ($(differing "$KB_WORK/clipboard.png" "$saved") differ)" \
  test "$(differing "$KB_WORK/clipboard.png" "$saved")" = 0

key Escape
check "Escape closes it" wait_until 5 is_gone "Kestrelbay Capture"
stop_kestrelbay
finish
