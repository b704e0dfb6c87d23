#!/usr/bin/env bash
# KWin (virtual, two outputs of 1280x720 logical at scale 1.5, so 1920x1080 physical):
# no wlr-screencopy, and Kestrelbay's desktop entry names it for KWin's own screenshot
# interface, so each display comes from KWin, one output at a time, in its physical
# pixels. Each output shows four colour blocks of its own (kb-wl-pattern).
. "$(dirname "$0")/lib.sh"

"$KB_PATTERN" >"$KB_WORK/pattern.out" 2>&1 7<&- &
started_pids+=($!)
check "each output shows its picture" wait_until 10 grep -q ready "$KB_WORK/pattern.out"
start_kestrelbay --startup
displays=$(ctl main list_displays)
check "both outputs are listed at their physical size ($displays)" test "$displays" = \
  '{"ok":true,"result":[{"index":0,"name":"Display 1","width":1920,"height":1080},{"index":1,"name":"Display 2","width":1920,"height":1080}]}'

# The colour in the middle of each quarter of a picture.
quarters() {  # quarters PNG
  local x
  for x in 240 720 1200 1680; do printf '%s ' "$(pixel "$1" "$x" 540 | tr 'A-F' 'a-f')"; done
}
sets=("c81e1e 1ec81e 1e1ec8 c8c81e " "1ec8c8 c81ec8 643296 966432 ")
for index in 0 1; do
  start=$(now_ms)
  ctl capture capture_display "{\"displayIndex\":$index}" >"$KB_WORK/capture-$index.json"
  note "capture of display $((index + 1)) through KWin, as JSON: $(($(now_ms) - start)) ms"
  capture_png "$KB_WORK/capture-$index.json" "$KB_WORK/capture-$index.png"
  check "display $((index + 1)) is 1920x1080" test "$(identify -format '%wx%h' "$KB_WORK/capture-$index.png")" = 1920x1080
  shown=$(quarters "$KB_WORK/capture-$index.png")
  check "display $((index + 1)) shows its own four colours ($shown)" test "$shown" = "${sets[$index]}"
done
check "KWin's own interface took them, not the portal" bash -c "! grep -q 'captures through the desktop portal' '$KB_LOG'"

note "kestrelbay --capture opens the capture with KWin's picture"
"$KB_BIN" --capture
check "the capture opens" wait_until 10 editor_has '"imageLoaded":true'
check "its picture is the output's physical size" editor_has '"naturalSize":{"width":1920,"height":1080}'
sleep 0.5
"$KB_BIN" --capture
check "the next launch closes it" wait_until 5 editor_has '"overlayActive":false,"imageLoaded":false,"busy":false'
stop_kestrelbay
finish
