#!/usr/bin/env bash
# Latency probe: Print Screen to the capture overlay mapped on a 3840x2160 Xvfb screen.
# Prints each run, the median of the runs, and the view's own split of each capture
# (KESTRELBAY_TRACE_TIMING=1). Measures only; nothing here passes or fails on time.
# usage: bench/capture_latency.sh [BUILD-DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-10}
export KB_BIN=$build/app/kestrelbay KB_CTL=$build/tools/kestrelbay-ctl
export KB_GRAB_KEYS=$build/tests/e2e/kb-grab-keys
export KB_PROBE_RUNS=$runs
exec bash "$here/../tests/e2e/session.sh" --size 3840x2160 "$here/capture_latency_run.sh"
