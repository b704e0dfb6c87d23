#!/usr/bin/env bash
# The probe itself, inside the session of upload_latency.sh.
if [ -z "${KB_E2E_DBUS:-}" ]; then
  KB_E2E_DBUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
e2e=$(cd "$(dirname "$0")/../tests/e2e" && pwd)
. "$e2e/lib.sh"
. "$e2e/cloud_server.sh"
printf bench-keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null

free_print_key
# A busy picture, so the PNG is of a realistic size rather than one flat colour.
convert -size 3840x2160 plasma:fractal -blur 0x1 "$KB_E2E_WORK/root.png"
display -window root "$KB_E2E_WORK/root.png" &
sleep 2
start_cloud_server
trap 'stop_cloud_server || true' EXIT
start_kestrelbay --startup
"$KB_CTL" --socket "$KB_SOCKET" --store set kestrelbay.desktop.apiUrl "$KB_CLOUD_URL" >/dev/null
ctl main set_api_token "{\"token\":\"$KB_CLOUD_TOKEN\"}" >/dev/null

editor_has() { ctl capture --state editor | grep -qF -- "$1"; }
clipboard_is() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }
results=()
for run in $(seq "$KB_PROBE_RUNS"); do
  echo -n "" | xclip -selection clipboard
  xdotool key Print
  wait_until 10 editor_has '"imageLoaded":true' || { echo "capture did not open"; exit 1; }
  # A click without a drag: the whole display is exported.
  xdotool mousemove 1900 1000 click 1
  wait_until 5 editor_has '"selection":{' || { echo "no selection"; exit 1; }
  sleep 0.5
  start=$(date +%s%N)
  xdotool key u
  wait_until 30 editor_has '"overlayActive":false' || { echo "upload did not finish"; ctl capture --state editor | head -c 600; exit 1; }
  link=$(cloud_uploads | jq -r '.uploads[-1].shareUrl')
  wait_until 5 clipboard_is "$link" || { echo "link not on the clipboard"; exit 1; }
  wall=$((($(date +%s%N) - start) / 1000000))
  split=$(ctl capture --state upload)
  size=$(cloud_uploads | jq '.uploads[-1].fileSize')
  echo "run $run: key to link on clipboard ${wall} ms (PNG $size bytes) $split"
  results+=("$split")
  sleep 8  # the notification's seven seconds
done
printf '%s\n' "${results[@]}" | jq -s '
  def median: sort | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  { export: (map(.result.exportMs) | median), request: (map(.result.requestMs) | median),
    preview: (map(.result.previewMs) | median), deliver: (map(.result.deliverMs) | median),
    clipboard: (map(.result.clipboardMs) | median), total: (map(.result.totalMs) | median) }' |
  sed 's/^/median ms: /'
stop_kestrelbay
