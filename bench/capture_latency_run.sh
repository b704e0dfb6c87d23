#!/usr/bin/env bash
# One probe session, run by capture_latency.sh inside its X session. Appends
# "SIZE KEY VALUE" lines to $KB_PROBE_RESULTS.
. "$(dirname "$0")/../tests/e2e/lib.sh"

export KESTRELBAY_TRACE_TIMING=1
size=$KB_PROBE_SIZE
w=${size%x*} h=${size#*x}
record() { echo "$size $1 $2" >>"$KB_PROBE_RESULTS"; }
load() { cut -d' ' -f1 /proc/loadavg; }
record load_start "$(load)"
free_print_key

# busy: noise over the whole screen, the worst case for a PNG encoder; plain: text on a
# gradient, like a quiet desktop.
convert -size "$size" plasma:fractal -blur 0x1 "$KB_E2E_WORK/busy.png"
text=$(for i in $(seq $((h / 18))); do echo "Line $i: the quick brown fox jumps over the lazy dog 0123456789 $(head -c $((i % 40 + 1)) /dev/zero | tr '\0' x)"; done)
convert -size "$size" gradient:'#e5e7eb'-'#cbd5e1' -fill '#111827' -pointsize 14 -annotate +40+40 "$text" \
  -fill '#2563eb' -draw "rectangle $((w * 52 / 100)),$((h / 10)) $((w * 94 / 100)),$((h * 42 / 100))" \
  -fill white -draw "rectangle $((w * 55 / 100)),$((h * 46 / 100)) $((w * 96 / 100)),$((h * 93 / 100))" \
  "$KB_E2E_WORK/plain.png"

root_pid=
show_root() {
  if [ -n "$root_pid" ]; then kill "$root_pid" 2>/dev/null || true; wait "$root_pid" 2>/dev/null || true; fi
  display -window root "$KB_E2E_WORK/$1.png" &
  root_pid=$!
  sleep 2
}
show_root busy
start_kestrelbay --startup
sleep 3

# Idle: resident memory and CPU ticks (user + system) of the program doing nothing.
ticks() { awk '{ print $14 + $15 }' "/proc/$KB_PID/stat"; }
rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$KB_PID/status"; }
t0=$(ticks)
sleep "$KB_PROBE_IDLE"
record idle_ticks $(($(ticks) - t0))
record idle_rss_mb "$(rss_mb)"

editor_has() { "$KB_CTL" --socket "$KB_SOCKET" --window capture --state editor | grep -q "$1"; }
idle() { editor_has '"overlayActive":false,"imageLoaded":false,"busy":false'; }

# Every window mapped on the root, stamped as it arrives.
maps=$KB_E2E_WORK/maps.log
stdbuf -oL xev -root -event substructure 2>/dev/null | while IFS= read -r line; do
  case $line in MapNotify*) echo "$(date +%s%N)" >>"$maps" ;; esac
done &
sleep 0.5

# One capture: Print, wait for the overlay, Escape. Sets ms (Print -> mapped) and paint
# (the view's trigger -> first paint).
capture_once() {  # LABEL
  : >"$maps"
  local traces start mapped
  traces=$(grep -c 'capture timing' "$KB_LOG" || true)
  start=$(date +%s%N)
  xdotool key Print
  wait_until 10 test -s "$maps" || { echo "$1: the overlay was not mapped"; exit 1; }
  mapped=$(head -n 1 "$maps")
  ms=$(( (mapped - start) / 1000000 ))
  wait_until 5 test "$(grep -c 'capture timing' "$KB_LOG")" -gt "$traces" || true
  local line
  line=$(grep 'capture timing' "$KB_LOG" | tail -n 1)
  paint=$(sed -n 's/.* total=\([0-9.]*\) ms (shown).*/\1/p' <<<"$line")
  echo "$1: Print -> overlay mapped ${ms} ms; view: ${line#*timing: }"
  sleep 0.5
  editor_has '"overlayActive":true' || echo "$1: the editor is not open"
  xdotool key Escape
  wait_until 10 idle || { echo "$1: Escape did not close the capture"; exit 1; }
  sleep 0.6  # outside the trigger debounce
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

capture_once "first"
record first "$ms"
record paint_first "$(printf '%.0f' "${paint:-0}")"
for picture in busy plain; do
  [ "$picture" = busy ] || show_root "$picture"
  times=() paints=()
  for run in $(seq "$KB_PROBE_RUNS"); do
    capture_once "$picture $run"
    times+=("$ms")
    [ -n "$paint" ] && paints+=("$paint")
  done
  record "$picture" "$(printf '%s\n' "${times[@]}" | median)"
  record "paint_$picture" "$(printf '%s\n' "${paints[@]}" | median | xargs printf '%.0f')"
done
sleep 2
record rss_after_mb "$(rss_mb)"
record load_end "$(load)"
stop_kestrelbay
