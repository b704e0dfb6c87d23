#!/usr/bin/env bash
# Latency probe on Wayland: `kestrelbay --capture` (what a key bound in sway runs) to the
# capture overlay mapped, on a headless sway with one output, beside grim writing a PNG
# of the same output. The first capture after start, then the median of RUNS. Measures
# only; nothing here passes or fails on time.
#
# usage: bench/wayland_capture_latency.sh [BUILD-DIR] [RUNS]
#   KB_PROBE_SIZE  the output's size (default 3840x2160)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
export KB_BIN=$build/app/kestrelbay KB_CTL=$build/tools/kestrelbay-ctl
export KB_POINTER=$build/tests/e2e/kb-wl-pointer
export KB_PROBE_RUNS=${2:-10} KB_PROBE_SIZE=${KB_PROBE_SIZE:-3840x2160}
exec bash "$here/../tests/support/sway_session.sh" --output "$KB_PROBE_SIZE" -- \
  bash "$here/wayland_capture_latency_run.sh"
