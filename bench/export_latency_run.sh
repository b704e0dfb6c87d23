#!/usr/bin/env bash
# One probe session, run by export_latency.sh inside its X session.
. "$(dirname "$0")/../tests/e2e/lib.sh"

free_print_key
text=$(for i in $(seq 120); do echo "Line $i: the quick brown fox jumps over the lazy dog 0123456789"; done)
convert -size 3840x2160 gradient:'#e5e7eb'-'#cbd5e1' -fill '#111827' -pointsize 14 -annotate +40+40 "$text" \
  -fill '#2563eb' -draw 'rectangle 2000,200 3600,900' "$KB_E2E_WORK/root.png"
display -window root "$KB_E2E_WORK/root.png" &
sleep 2
start_kestrelbay --startup

editor_has() { "$KB_CTL" --socket "$KB_SOCKET" --window capture --state editor | grep -q -- "$1"; }
xdotool key Print
wait_until 10 editor_has '"imageLoaded":true' || { echo "the capture did not open"; exit 1; }
sleep 0.5
xdotool mousemove 1 1 mousedown 1 mousemove 2000 1000 mousemove 3838 2158 mouseup 1
wait_until 5 editor_has '"tool":"rectangle"' || { echo "no selection"; exit 1; }
for i in 0 1 2 3 4; do
  x=$((300 + i * 600))
  xdotool mousemove $x 400 mousedown 1 mousemove $((x + 200)) 500 mousemove $((x + 400)) 700 mouseup 1
done
sleep 0.3

results=()
for run in $(seq "$KB_PROBE_RUNS"); do
  echo -n | xclip -selection clipboard -i  # someone else owns the clipboard now
  sleep 0.2
  start=$(date +%s%N)
  xdotool key c
  got=""
  # The copy's xclip takes the selection only once it holds the whole image; its
  # targets say so, without reading megabytes of PNG on every look. (The targets are
  # read whole: with pipefail a reader cut short by head would fail every test.)
  for _ in $(seq 2000); do
    targets=$(xclip -o -selection clipboard -t TARGETS 2>/dev/null || true)
    if grep -qx image/png <<<"$targets"; then got=1; break; fi
  done
  end=$(date +%s%N)
  [ -n "$got" ] || { echo "run $run: no image reached the clipboard"; continue; }
  ms=$(( (end - start) / 1000000 ))
  results+=("$ms")
  echo "run $run: C -> clipboard image ${ms} ms"
  wait_until 5 editor_has '"busy":false' || true
done
xdotool key Escape
stop_kestrelbay
[ ${#results[@]} -gt 0 ] || { echo "no run got an image onto the clipboard"; exit 1; }
median=$(printf '%s\n' "${results[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median C -> clipboard image: ${median} ms over ${#results[@]} runs"
# The pixels themselves, once: the image on the clipboard is a whole PNG.
xclip -o -selection clipboard -t image/png >"$KB_E2E_WORK/clip.png" 2>/dev/null || true
identify "$KB_E2E_WORK/clip.png" >/dev/null 2>&1 || { echo "the clipboard holds no readable PNG"; exit 1; }
