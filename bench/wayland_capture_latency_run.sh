#!/usr/bin/env bash
# One probe session, run by wayland_capture_latency.sh inside its sway session.
. "$(dirname "$0")/../tests/e2e/wayland/lib.sh"

export KESTRELBAY_TRACE_TIMING=1
runs=$KB_PROBE_RUNS size=$KB_PROBE_SIZE
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Noise over the whole output: the worst case for a PNG encoder, grim's included.
convert -size "$size" xc:gray +noise Random "$KB_WORK/busy.png"
swaymsg -q output HEADLESS-1 bg "$KB_WORK/busy.png" stretch
wait_until 20 background_settled HEADLESS-1 || echo "the background did not settle"

start_kestrelbay --startup
sleep 2

# Every window sway maps, stamped as it arrives.
maps=$KB_WORK/maps.log
: >"$maps"
stdbuf -oL swaymsg -r -m -t subscribe '["window"]' | while IFS= read -r event; do
  case $event in *'"change": "new"'*) now_ms >>"$maps" ;; esac
done &
sleep 0.5
idle() { editor_has '"overlayActive":false,"imageLoaded":false,"busy":false'; }

capture_once() {  # LABEL: sets ms, launch -> overlay mapped
  : >"$maps"
  local start
  start=$(now_ms)
  "$KB_BIN" --capture
  wait_until 10 test -s "$maps" || { echo "$1: the overlay was not mapped"; exit 1; }
  ms=$(($(head -n 1 "$maps") - start))
  echo "$1: kestrelbay --capture -> overlay mapped ${ms} ms; view: $(grep 'capture timing' "$KB_LOG" | tail -n 1 | sed 's/.*timing: //')"
  sleep 0.3
  key Escape
  wait_until 10 idle || { echo "$1: Escape did not close the capture"; exit 1; }
  sleep 0.6  # outside the trigger debounce
}

capture_once first
first=$ms
all=()
for i in $(seq "$runs"); do
  capture_once "run $i"
  all+=("$ms")
done
grim_median() {
  local times=() i start
  for i in $(seq "$runs"); do
    start=$(now_ms)
    grim -o HEADLESS-1 "$KB_WORK/grim.png"
    times+=($(($(now_ms) - start)))
  done
  printf '%s\n' "${times[@]}" | median
}
grim_busy=$(grim_median)
# A quiet desktop: a gradient, which PNG compresses well.
convert -size 64x36 gradient:'#e5e7eb'-'#64748b' "$KB_WORK/plain.png"
swaymsg -q output HEADLESS-1 bg "$KB_WORK/plain.png" stretch
sleep 1
grim_plain=$(grim_median)
echo
echo "==== $size  runs=$runs  load $(cut -d' ' -f1 /proc/loadavg)"
echo "kestrelbay --capture -> overlay mapped (noise): first ${first} ms, median $(printf '%s\n' "${all[@]}" | median) ms"
echo "grim -o HEADLESS-1 out.png: median ${grim_busy} ms (noise), ${grim_plain} ms (gradient)"
stop_kestrelbay
