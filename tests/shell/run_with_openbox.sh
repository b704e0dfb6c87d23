#!/usr/bin/env bash
# Runs a command under the openbox window manager on the X server of $DISPLAY:
# run_with_openbox.sh command [args...]. Exits 77 (skip) without openbox.
set -u
if ! command -v openbox >/dev/null 2>&1; then
    echo "SKIP: openbox is not installed"
    exit 77
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT
# A loaded machine may take a while to start it; a window shown before it would go
# unframed and the test would not be the one meant.
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$@"
