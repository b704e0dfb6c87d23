#!/usr/bin/env bash
# An upload from the capture window to the local service: a token saved through the main
# window, Print, a selection, U. The service holds exactly the selected pixels, the share
# link is on the clipboard, and the notify window shows at the top-right corner for
# about seven seconds. The keyring is gnome-keyring in a D-Bus session of this script's own.
. "$(dirname "$0")/keyring_session.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/cloud_server.sh"
. "$(dirname "$0")/main_window.sh"

artifacts=${KB_ARTIFACTS:-$KB_E2E_WORK/artifacts}
mkdir -p "$artifacts"
read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')

free_print_key
convert -size "${width}x${height}" xc:'#1d4ed8' -fill '#fbbf24' -draw 'rectangle 100,200 499,449' \
  -fill '#dc2626' -draw 'rectangle 300,300 339,329' "$KB_E2E_WORK/root.png"
display -window root "$KB_E2E_WORK/root.png" &
sleep 1

start_cloud_server
trap 'stop_cloud_server || true' EXIT
start_kestrelbay

editor() { ctl capture --state editor; }
editor_has() { editor | grep -qF -- "$1"; }
# The picture is loaded a moment before the window is mapped and has the pointer.
capture_is_open() { is_visible "Kestrelbay Capture" && editor_has '"imageLoaded":true'; }
notify_window() { visible_window "Kestrelbay Upload"; }

note "save the local service and a token in the main window"
connect_to_service "$KB_CLOUD_URL" "$KB_CLOUD_TOKEN" 1100 760
xdotool windowminimize --sync "$(main_window)" || true
sleep 0.5

note "capture, select and upload"
xdotool key Print
check "Print opens the capture" wait_until 10 capture_is_open
sleep 0.3
xdotool mousemove 280 280 mousedown 1 mousemove 320 300 mousemove 360 350 mouseup 1
check "the drag selected 80x70 at 280,280" wait_until 5 editor_has '"selection":{"x":280,"y":280,"width":80,"height":70}'
[ "$failures" = 0 ] || finish  # nothing after this can pass without the selection
started=$SECONDS
xdotool key u
check "the capture closes after the upload" wait_until 15 editor_has '"overlayActive":false'
check "the service holds one upload" wait_until 5 test "$(cloud_upload_count)" = 1
uploads=$(cloud_uploads)
stored_path=$(jq -r '.uploads[0].path' <<<"$uploads")
share_url=$(jq -r '.uploads[0].shareUrl' <<<"$uploads")
check "it is titled as a capture" test "$(jq -r '.uploads[0].title' <<<"$uploads")" = "Kestrelbay capture"
check "its name follows the file-name rule" grep -Eq '^kestrelbay_screenshot_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}_[0-9]{3,}\.png$' <<<"$(jq -r '.uploads[0].filename' <<<"$uploads")"
convert "$KB_E2E_WORK/root.png" -crop 80x70+280+280 +repage "$KB_E2E_WORK/expected.png"
differing=$(compare -metric AE "$stored_path" "$KB_E2E_WORK/expected.png" null: 2>&1 || true)
check "the stored PNG holds exactly the selected pixels (differing: $differing)" test "$differing" = 0
check "the share link is on the clipboard" wait_until 5 test "$(xclip -selection clipboard -o 2>/dev/null)" = "$share_url"

note "the notification"
check "the notify window is mapped" wait_until 5 is_visible "Kestrelbay Upload"
geometry=$(xwininfo -id "$(notify_window)" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } /Width:/ { w = $2 } END { print x, y, w }')
read -r nx ny nw <<<"$geometry"
check "it sits at the top-right corner ($geometry)" test $((nx + nw)) -ge $((width - 40)) -a "$ny" -le 40
notify_shows() { ctl notify --state notifyFace | grep -qF "\"copyValue\":\"$share_url\""; }
check "it shows the link" notify_shows
import -window "$(notify_window)" "$artifacts/notify-window-e2e.png" || true
check "it goes after about seven seconds" wait_until 12 is_hidden "Kestrelbay Upload"
elapsed=$((SECONDS - started))
check "not much earlier than seven seconds ($elapsed s)" test "$elapsed" -ge 6
check "the pending notification is deleted" test "$("$KB_CTL" --socket "$KB_SOCKET" --store get kestrelbay.desktop.pendingUploadNotification)" = '{"ok":true,"result":null}'

note "a refused upload leaves the capture open"
cloud_fault upload '{"status":503,"body":"Service paused for maintenance"}'
xdotool key Print
check "Print opens another capture" wait_until 10 capture_is_open
sleep 0.3
xdotool mousemove 120 220 mousedown 1 mousemove 220 320 mouseup 1
check "an area is selected" wait_until 5 editor_has '"selection":{"x":120'
xdotool key u
check "the service's text is the status" wait_until 10 editor_has '"status":"Service paused for maintenance"'
check "the capture stays open" editor_has '"overlayActive":true'
check "and is not busy" editor_has '"busy":false'
check "nothing more was stored" test "$(cloud_upload_count)" = 1
xdotool key Escape

stop_kestrelbay
finish
