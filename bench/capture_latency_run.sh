#!/usr/bin/env bash
# One probe session, run by capture_latency.sh inside its X session.
. "$(dirname "$0")/../tests/e2e/lib.sh"

export KESTRELBAY_TRACE_TIMING=1
free_print_key
# KB_PROBE_PICTURE=desktop (text on a gradient, like a real desktop) or noise (worst case).
if [ "${KB_PROBE_PICTURE:-desktop}" = noise ]; then
  convert -size 3840x2160 plasma:fractal -blur 0x1 "$KB_E2E_WORK/root.png"
else
  text=$(for i in $(seq 120); do echo "Line $i: the quick brown fox jumps over the lazy dog 0123456789 $(head -c $((i % 40 + 1)) /dev/zero | tr '\0' x)"; done)
  convert -size 3840x2160 gradient:'#e5e7eb'-'#cbd5e1' -fill '#111827' -pointsize 14 -annotate +40+40 "$text" \
    -fill '#2563eb' -draw 'rectangle 2000,200 3600,900' -fill white -draw 'rectangle 2100,1000 3700,2000' "$KB_E2E_WORK/root.png"
fi
display -window root "$KB_E2E_WORK/root.png" &
sleep 2
start_kestrelbay --startup

editor_has() { "$KB_CTL" --socket "$KB_SOCKET" --window capture --state editor | grep -q "$1"; }
idle() { editor_has '"overlayActive":false,"imageLoaded":false,"busy":false'; }

# Every window mapped on the root, stamped as it arrives.
maps=$KB_E2E_WORK/maps.log
stdbuf -oL xev -root -event substructure 2>/dev/null | while IFS= read -r line; do
  case $line in MapNotify*) echo "$(date +%s%N)" >>"$maps" ;; esac
done &
sleep 0.5

results=()
for run in $(seq "$KB_PROBE_RUNS"); do
  : >"$maps"
  start=$(date +%s%N)
  xdotool key Print
  wait_until 10 test -s "$maps" || { echo "run $run: the overlay was not mapped"; exit 1; }
  mapped=$(head -n 1 "$maps")
  ms=$(( (mapped - start) / 1000000 ))
  results+=("$ms")
  echo "run $run: Print -> overlay mapped ${ms} ms"
  sleep 0.5
  editor_has '"overlayActive":true' || echo "run $run: the editor is not open"
  xdotool key Escape
  wait_until 10 idle || { echo "run $run: Escape did not close the capture"; exit 1; }
  sleep 0.6  # outside the trigger debounce
done
median=$(printf '%s\n' "${results[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median Print -> overlay mapped: ${median} ms over ${#results[@]} runs"
echo "---- the view's split per capture (ms)"
grep 'capture timing' "$KB_LOG" || true
stop_kestrelbay
