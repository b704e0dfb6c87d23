#!/usr/bin/env bash
# Latency probe: Print Screen to the capture overlay, on a private Xvfb with openbox.
# For each screen size one program start: idle RSS and CPU ticks after start-up, the
# first capture after start, then RUNS captures of a busy picture (noise, the worst case
# for a PNG encoder) and RUNS of a plain one (text on a gradient). Prints each capture
# and one table at the end. Measures only; nothing here passes or fails on time.
#
# usage: bench/capture_latency.sh [BUILD-DIR] [RUNS]
#   KB_PROBE_SIZES  screen sizes (default "3840x2160 1920x1080")
#   KB_PROBE_IDLE   seconds of idle measurement after start-up (default 60)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-10}
export KB_BIN=$build/app/kestrelbay KB_CTL=$build/tools/kestrelbay-ctl
export KB_GRAB_KEYS=$build/tests/e2e/kb-grab-keys
export KB_PROBE_RUNS=$runs KB_PROBE_IDLE=${KB_PROBE_IDLE:-60}
sizes=${KB_PROBE_SIZES:-3840x2160 1920x1080}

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
  END {
    fmt = "%-10s %6s %6s %6s %6s %6s %7s %7s %7s %8s %6s %9s %11s\n"
    printf fmt, "size", "busy", "plain", "diff", "first", "1st/md", "paintB", "paintP", "paint1", "idleRSS", "ticks", "RSSafter", "load"
    for (i = 1; i <= n; i++) {
      s = order[i]
      printf fmt, s, v[s, "busy"], v[s, "plain"], v[s, "plain"] - v[s, "busy"], v[s, "first"],
        sprintf("%.2f", v[s, "first"] / v[s, "busy"]), v[s, "paint_busy"], v[s, "paint_plain"],
        v[s, "paint_first"], v[s, "idle_rss_mb"], v[s, "idle_ticks"], v[s, "rss_after_mb"],
        v[s, "load_start"] "/" v[s, "load_end"]
    }
    print ""
    print "busy, plain: median Print -> overlay mapped; first: the first capture after start (busy)"
    print "paintB, paintP, paint1: the view trace, trigger -> first paint (median busy, plain; first)"
    print "idleRSS (MB), ticks: after start-up, CPU ticks over the idle time; RSSafter: after the captures"
    print "load: 1-minute load average at the start and the end"
  }' "$results"
