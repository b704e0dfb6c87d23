#!/usr/bin/env bash
# Latency probe: U on a full 3840x2160 capture until the share link is on the clipboard,
# against tools/cloud-dev-server on 127.0.0.1. Prints each run's split as the capture
# view measured it (export, request, preview, notification delivery, clipboard) and the
# medians. Measures only; nothing here passes or fails on time.
# usage: bench/upload_latency.sh [BUILD-DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
export KB_BIN=$build/app/kestrelbay KB_CTL=$build/tools/kestrelbay-ctl
export KB_GRAB_KEYS=$build/tests/e2e/kb-grab-keys
export KB_CLOUD_SERVER=$build/tools/cloud-dev-server
export KB_PROBE_RUNS=${2:-5}
exec bash "$here/../tests/e2e/session.sh" --size 3840x2160 "$here/upload_latency_run.sh"
