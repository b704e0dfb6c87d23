#!/usr/bin/env bash
# Latency probe: Print Screen to the capture overlay, on a private Xvfb with openbox.
# For each screen size one program start: idle RSS and CPU ticks after start-up, the
# first capture after start, then RUNS captures of a busy picture (noise, the worst case
# for a PNG encoder) and RUNS of a plain one (text on a gradient); then, where Flameshot
# is installed, RUNS of Flameshot's `gui` on the busy picture as the yardstick. The key
# goes through XTEST and the time to the overlay's map is taken in the same process
# (bench/overlay_probe.cpp). Prints each capture and one table at the end. Measures
# only; nothing here passes or fails on time.
#
# usage: bench/capture_latency.sh [BUILD-DIR] [RUNS]
#   KB_PROBE_SIZES  screen sizes (default "3840x2160 1920x1080")
#   KB_PROBE_IDLE   seconds of idle measurement after start-up (default 20)
#   KB_PROBE_PEER   flameshot (default) or none
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-10}
export KB_BIN=$build/app/kestrelbay KB_CTL=$build/tools/kestrelbay-ctl
export KB_GRAB_KEYS=$build/tests/e2e/kb-grab-keys KB_OVERLAY_PROBE=$build/bench/kb-overlay-probe
export KB_PROBE_RUNS=$runs KB_PROBE_IDLE=${KB_PROBE_IDLE:-20}
sizes=${KB_PROBE_SIZES:-3840x2160 1920x1080}
[ -x "$KB_OVERLAY_PROBE" ] || { echo "build the kb-overlay-probe target first" >&2; exit 1; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for size in $sizes; do
  echo "==== $size"
  KB_PROBE_SIZE=$size KB_PROBE_RESULTS=$results \
    bash "$here/../tests/e2e/session.sh" --size "$size" "$here/capture_latency_run.sh"
done

# One row per size; times in ms, medians over RUNS.
echo
echo "==== $(date -u +%FT%TZ)  $(git -C "$here" rev-parse --short HEAD 2>/dev/null || true)  runs=$runs  idle=${KB_PROBE_IDLE}s"
awk '
  { v[$1, $2] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  function ratio(a, b) { return (a != "" && b > 0) ? sprintf("%.2f", a / b) : "-" }
  END {
    fmt = "%-10s %6s %6s %6s %6s | %6s %5s %5s %5s %6s %5s | %7s %5s | %7s %6s %7s | %11s\n"
    printf fmt, "size", "busy", "plain", "first", "1st/md", "trig", "capt", "map", "paint",
      "fixed", "share", "idleRSS", "ticks", "peer", "md/pr", "peerRSS", "load"
    for (i = 1; i <= n; i++) {
      s = order[i]; b = v[s, "busy_ms"]
      share = v[s, "busy_total"] > 0 ? sprintf("%.0f%%", 100 * v[s, "busy_fixed"] / v[s, "busy_total"]) : "-"
      printf fmt, s, b, v[s, "plain_ms"], v[s, "first"], ratio(v[s, "first"], b),
        v[s, "busy_trig"], v[s, "busy_cap"], v[s, "busy_map"], v[s, "busy_paint"],
        v[s, "busy_fixed"], share, v[s, "idle_rss_mb"], v[s, "idle_ticks"],
        (v[s, "peer_busy"] != "" ? v[s, "peer_busy"] : "-"), ratio(b, v[s, "peer_busy"]),
        (v[s, "peer_idle_rss_mb"] != "" ? v[s, "peer_idle_rss_mb"] : "-"),
        v[s, "load_start"] "/" v[s, "load_end"]
    }
    print ""
    print "busy, plain: median Print -> overlay mapped (ms); first: the first capture after start (busy)"
    print "trig..share: median split of a busy capture from the view trace: key -> view trigger,"
    print "  trigger -> picture loaded (capt), showing the window (map), shown -> first paint,"
    print "  fixed pauses and their share of the trace total (trigger -> first paint)"
    print "idleRSS (MB), ticks: after start-up, CPU ticks over the idle time"
    print "peer: Flameshot gui, median launch -> overlay mapped on the busy picture; md/pr: busy / peer"
    print "peerRSS: its idle daemon; load: 1-minute load average at the start and the end"
  }' "$results"
