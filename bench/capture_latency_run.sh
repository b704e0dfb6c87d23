#!/usr/bin/env bash
# One probe session, run by capture_latency.sh inside its X session. Appends
# "SIZE KEY VALUE" lines to $KB_PROBE_RESULTS and prints every capture.
. "$(dirname "$0")/../tests/e2e/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

export KESTRELBAY_TRACE_TIMING=1
size=$KB_PROBE_SIZE
w=${size%x*} h=${size#*x}
record() { echo "$size $1 $2" >>"$KB_PROBE_RESULTS"; }
load() { cut -d' ' -f1 /proc/loadavg; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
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

# Idle in the tray: resident memory and CPU ticks (user + system) of the program doing
# nothing.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
t0=$(ticks "$KB_PID")
sleep "$KB_PROBE_IDLE"
record idle_ticks $(($(ticks "$KB_PID") - t0))
record idle_rss_mb "$(rss_mb "$KB_PID")"

editor_has() { "$KB_CTL" --socket "$KB_SOCKET" --window capture --state editor | grep -q "$1"; }
idle() { editor_has '"overlayActive":false,"imageLoaded":false,"busy":false'; }

# The view's trace of one capture, as "name=ms" words, split into where the time went:
#   capture: trigger -> picture loaded (prepare, capture, decode, readying the paint)
#   map:     the shell showing the window; paint: shown -> first paint on the screen
#   fixed:   fixed pauses (steps named wait...); trigger: key -> view trigger (probe - trace)
split_trace() {  # TRACE-LINE PROBE-MS
  awk -v probe="$2" '{
    for (i = 1; i <= NF; i++) if (split($i, kv, "=") == 2) {
      if (kv[1] == "total") continue
      v = kv[2] + 0; sum += v
      if (kv[1] == "map") map = v; else if (kv[1] == "paint") paint = v
      else { capture += v; if (kv[1] ~ /^wait/) fixed += v }
      if (kv[1] != "paint") untilMap += v
    }
    printf "%.1f %.1f %.1f %.1f %.1f %.1f\n", capture, map, paint, fixed, sum, probe - untilMap
  }' <<<"$1"
}

# One capture: Print through XTEST, timed to the overlay's map inside the probe; then
# Escape. Sets ms and the split (cap, map, paint, fixed, total, trig).
capture_once() {  # LABEL
  local traces line
  traces=$(grep -c 'capture timing' "$KB_LOG" || true)
  ms=$("$KB_OVERLAY_PROBE" key Print) || { echo "$1: the overlay was not mapped"; exit 1; }
  wait_until 5 test "$(grep -c 'capture timing' "$KB_LOG")" -gt "$traces" || true
  line=$(grep 'capture timing' "$KB_LOG" | tail -n 1)
  line=${line#*timing: }
  # shellcheck disable=SC2034 # read back by name (${!key}) below
  read -r cap map paint fixed total trig < <(split_trace "${line% ms*}" "$ms")
  echo "$1: Print -> overlay mapped ${ms} ms; view: $line"
  sleep 0.5
  editor_has '"overlayActive":true' || echo "$1: the editor is not open"
  xdotool key Escape
  wait_until 10 idle || { echo "$1: Escape did not close the capture"; exit 1; }
  sleep 0.6  # outside the trigger debounce
}

capture_once "first"
record first "$ms"
record first_total "$total"
declare -A column
for picture in busy plain; do
  [ "$picture" = busy ] || show_root "$picture"
  for key in ms cap map paint fixed total trig; do column[$key]=; done
  for run in $(seq "$KB_PROBE_RUNS"); do
    capture_once "$picture $run"
    for key in ms cap map paint fixed total trig; do column[$key]+="${!key} "; done
  done
  for key in ms cap map paint fixed total trig; do
    record "${picture}_$key" "$(tr ' ' '\n' <<<"${column[$key]}" | grep . | median)"
  done
done
sleep 2
record rss_after_mb "$(rss_mb "$KB_PID")"
stop_kestrelbay

# The same trigger-to-overlay for a peer on the same screen: Flameshot's `gui`, started as
# a key binding would start it, against its daemon on a session bus of its own (without
# services to activate, so that a missing notification server costs it nothing).
if command -v flameshot >/dev/null && [ "${KB_PROBE_PEER:-flameshot}" = flameshot ]; then
  show_root busy
  mkdir -p "$XDG_CONFIG_HOME/flameshot"
  printf '%s\n' '[General]' showDesktopNotification=false showStartupLaunchMessage=false \
    showHelp=false checkForUpdates=false startupLaunch=false disabledTrayIcon=true \
    >"$XDG_CONFIG_HOME/flameshot/flameshot.ini"
  peer=$KB_E2E_WORK/peer.txt
  KB_PEER_RUNS=$KB_PROBE_RUNS dbus-run-session --config-file="$here/peer-session-bus.conf" -- bash -c '
    flameshot >/dev/null 2>&1 &
    daemon=$!
    sleep 4
    echo "rss $(awk "/^VmRSS/ { printf \"%.1f\", \$2 / 1024 }" /proc/$daemon/status)"
    for run in $(seq "$KB_PEER_RUNS"); do
      echo "ms $("$KB_OVERLAY_PROBE" run flameshot gui)"
      sleep 1.5
      xdotool key Escape
      sleep 1
    done
    kill "$daemon"; wait "$daemon" 2>/dev/null
  ' >"$peer" 2>/dev/null || true
  sed 's/^ms /flameshot gui: Print -> overlay mapped /' "$peer" | grep mapped || true
  record peer_idle_rss_mb "$(awk '$1 == "rss" { print $2 }' "$peer")"
  record peer_busy "$(awk '$1 == "ms" && $2 != "none" { print $2 }' "$peer" | median)"
fi
record load_end "$(load)"
