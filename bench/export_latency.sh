#!/usr/bin/env bash
# Latency probe: C in an open 3840x2160 capture (the whole display selected, with a
# few annotations) until `xclip -o -selection clipboard -t image/png` gives the image.
# Prints each run and the median. Measures only; nothing here passes or fails on time.
# usage: bench/export_latency.sh [BUILD-DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
export KB_BIN=$build/app/kestrelbay KB_CTL=$build/tools/kestrelbay-ctl
export KB_GRAB_KEYS=$build/tests/e2e/kb-grab-keys
export KB_PROBE_RUNS=${2:-10}
exec bash "$here/../tests/e2e/session.sh" --size 3840x2160 "$here/export_latency_run.sh"
