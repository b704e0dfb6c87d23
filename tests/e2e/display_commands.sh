#!/usr/bin/env bash
# A running instance lists its displays and captures one as a PNG data URL.
. "$(dirname "$0")/lib.sh"

start_kestrelbay --startup
displays=$(ctl capture list_displays)
check "one display of the screen size" test "$displays" = '{"ok":true,"result":[{"index":0,"name":"Display 1","width":1280,"height":720}]}'

# Paint the root so the capture has something known to show.
convert -size 1280x720 xc:'#1d4ed8' -fill '#fbbf24' -draw 'rectangle 100,100 399,299' "$KB_E2E_WORK/root.png"
display -window root "$KB_E2E_WORK/root.png" &
sleep 1

answer=$(ctl capture capture_display '{"displayIndex":5}')
check "capture answers the index it was given" grep -q '^{"ok":true,"result":{"displayIndex":5,"width":1280,"height":720,"dataUrl":"data:image/png;base64,' <<<"$answer"
sed -e 's/.*base64,//' -e 's/".*//' <<<"$answer" | base64 -d >"$KB_E2E_WORK/capture.png"
check "the data URL holds a 1280x720 PNG" test "$(identify -format '%wx%h' "$KB_E2E_WORK/capture.png")" = 1280x720
pixel() { convert "$KB_E2E_WORK/capture.png" -format "%[hex:p{$1,$2}]" info:; }
check "pixel inside the drawn rectangle" test "$(pixel 200 200 | cut -c1-6)" = FBBF24
check "pixel outside it" test "$(pixel 600 500 | cut -c1-6)" = 1D4ED8

bad=$(ctl capture capture_display '{"displayIndex":-1}' || true)
check "a negative index is refused naming the argument" grep -q '"ok":false.*displayIndex' <<<"$bad"
bad=$(ctl capture no_such_command || true)
check "an unknown command fails" grep -q '"ok":false' <<<"$bad"
stop_kestrelbay
finish
