#!/usr/bin/env bash
# Print, a drag and a rectangle, then S: the file in ~/Pictures/Kestrelbay holds exactly
# the selected pixels with a red frame. The same again with C: the clipboard holds the
# same pixels as the saved file.
. "$(dirname "$0")/lib.sh"

free_print_key
read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')
# A picture whose pixels all differ along both axes, so a shift by one pixel shows.
convert -size "${width}x${height}" gradient:'#0f172a'-'#fde68a' \( -size "${width}x${height}" \
  gradient:'#1d4ed8'-'#f43f5e' -rotate 90 -resize "${width}x${height}!" \) \
  -compose blend -define compose:args=50 -composite -fill '#16a34a' -draw 'rectangle 300,300 420,380' \
  "$KB_E2E_WORK/root.png"
display -window root "$KB_E2E_WORK/root.png" &
sleep 1
start_kestrelbay --startup

editor() { "$KB_CTL" --socket "$KB_SOCKET" --window capture --state editor; }
editor_has() { editor | grep -q -- "$1"; }
is_open() { [ -n "$(visible_window "Kestrelbay Capture")" ] && editor_has '"imageLoaded":true'; }
idle() { editor_has '"overlayActive":false,"imageLoaded":false,"busy":false'; }
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
differing() {  # differing A B: count of pixels that differ at all
  compare -metric AE "$1" "$2" null: 2>&1 || true
}

# Print, select 400x300 at 200,150, frame 100x80 at 250,200 inside it.
edit_capture() {
  xdotool key Print
  wait_until 5 is_open || return 1
  sleep 0.3
  xdotool mousemove 200 150 mousedown 1 mousemove 400 300 mousemove 600 450 mouseup 1
  wait_until 5 editor_has '"selection":{"x":200,"y":150,"width":400,"height":300}' || return 1
  xdotool mousemove 250 200 mousedown 1 mousemove 300 240 mousemove 350 280 mouseup 1
  wait_until 5 editor_has '"status":"Rectangle added"'
}

import -window root "$KB_E2E_WORK/screen.png"
convert "$KB_E2E_WORK/screen.png" -crop 400x300+200+150 +repage "$KB_E2E_WORK/expected.png"

note "S saves quickly"
check "a capture with a selection and a rectangle" edit_capture
xdotool mousemove 700 600
sleep 0.3
import -window root "${KB_ARTIFACTS:-$KB_E2E_WORK}/capture-toolbar-e2e.png"
xdotool key s
folder=$HOME/Pictures/Kestrelbay
saved_file() { ls "$folder"/kestrelbay_screenshot_*_001.png 2>/dev/null | head -n 1; }
has_saved() { [ -n "$(saved_file)" ]; }
check "the file appears in ~/Pictures/Kestrelbay" wait_until 5 has_saved
saved=$(saved_file)
name=$(basename "$saved")
check "named by date, time and the first number ($name)" \
  bash -c "[[ '$name' =~ ^kestrelbay_screenshot_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}_001\.png$ ]]"
check "the capture closed" wait_until 5 idle
check "the status names the file" editor_has "\"status\":\"Saved to $saved\""
check "the window is hidden" wait_until 5 is_hidden "Kestrelbay Capture"
check "the file is 400x300" test "$(identify -format '%wx%h' "$saved")" = 400x300
# Away from the frame the pixels are the screen's own; on the frame they are red.
convert "$saved" -crop 240x300+160+0 +repage "$KB_E2E_WORK/saved-right.png"
convert "$KB_E2E_WORK/expected.png" -crop 240x300+160+0 +repage "$KB_E2E_WORK/expected-right.png"
n=$(differing "$KB_E2E_WORK/saved-right.png" "$KB_E2E_WORK/expected-right.png")
check "outside the frame the selected pixels are exact (differing: $n)" test "$n" = 0
convert "$saved" -crop 98x76+51+51 +repage "$KB_E2E_WORK/saved-inside.png"
convert "$KB_E2E_WORK/expected.png" -crop 98x76+51+51 +repage "$KB_E2E_WORK/expected-inside.png"
n=$(differing "$KB_E2E_WORK/saved-inside.png" "$KB_E2E_WORK/expected-inside.png")
check "inside the frame too (differing: $n)" test "$n" = 0
for at in "50 100" "149 100" "100 50" "100 129" "49 60"; do
  set -- $at
  check "the frame is red at $1,$2" test "$(pixel "$saved" "$1" "$2")" = DC2626
done

note "C copies the same pixels"
sleep 0.5  # outside the trigger debounce
check "the same capture again" edit_capture
xdotool key c
check "the status says so" wait_until 5 editor_has '"status":"Image copied"'
check "the capture stays open" editor_has '"overlayActive":true'
clip_png() { xclip -o -selection clipboard -t image/png >"$KB_E2E_WORK/clip.png" 2>/dev/null && [ -s "$KB_E2E_WORK/clip.png" ]; }
check "xclip gives an image" wait_until 5 clip_png
n=$(differing "$KB_E2E_WORK/clip.png" "$saved")
check "the clipboard holds the saved file's pixels (differing: $n)" test "$n" = 0
check "copying used no file number" \
  test "$("$KB_CTL" --socket "$KB_SOCKET" --store get kestrelbay.desktop.fileSequence)" = '{"ok":true,"result":"1"}'
xdotool key Escape
check "Escape closes it" wait_until 5 idle
stop_kestrelbay

note "A clipboard tool that takes its time holds nothing up"
# An xclip that waits until the test lets it go on.
mkdir -p "$KB_E2E_WORK/slow"
cat >"$KB_E2E_WORK/slow/xclip" <<EOF2
#!/bin/sh
touch "$KB_E2E_WORK/xclip-started"
for i in \$(seq 200); do [ -e "$KB_E2E_WORK/xclip-go" ] && break; sleep 0.1; done
exec /usr/bin/xclip "\$@"
EOF2
chmod +x "$KB_E2E_WORK/slow/xclip"
PATH=$KB_E2E_WORK/slow:$PATH start_kestrelbay --startup
sleep 0.5
check "a capture to copy" edit_capture
xdotool key c
check "the copy has started its xclip" wait_until 5 test -e "$KB_E2E_WORK/xclip-started"
xdotool key Escape
check "the control socket answers while xclip runs" \
  timeout 3 "$KB_CTL" --socket "$KB_SOCKET" --store list
check "Escape hides the capture meanwhile" wait_until 5 is_hidden "Kestrelbay Capture"
check "and ends it" wait_until 5 editor_has '"overlayActive":false'
check "xclip has not been let go yet" test ! -e "$KB_E2E_WORK/xclip-go"
touch "$KB_E2E_WORK/xclip-go"
check "the copy then ends" wait_until 10 editor_has '"status":"Image copied"'
check "and the image is on the clipboard" wait_until 5 clip_png

stop_kestrelbay
finish
