#!/usr/bin/env bash
# Capture time and PNG size of capture_display next to scrot writing the same screen,
# on a private Xvfb showing a desktop-like picture (flat areas, text, a photo-like
# noisy region), at 1920x1080 and 3840x2160.
#
# Usage: bench/capture_vs_scrot.sh [path/to/capture_bench] [WIDTHxHEIGHT ...]
#   default binary: $CAPTURE_BENCH or build/bench/capture_bench
set -euo pipefail

bench=${1:-${CAPTURE_BENCH:-build/bench/capture_bench}}
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1920x1080 3840x2160)

if [[ ! -x $bench ]]; then
    echo "capture_bench not found at $bench (build the capture_bench target first)" >&2
    exit 1
fi
for tool in Xvfb convert display scrot python3; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
server_pid=
stop_server() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT

start_server() {  # WIDTHxHEIGHT
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || { cat "$work/xvfb.log"; echo "Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
    export DISPLAY
}

# shellcheck source=bench/desktop_picture.sh
. "$(dirname "$0")/desktop_picture.sh"

mean_ms_of_scrot() {  # OUT_FILE -> prints mean milliseconds
    local out=$1
    if command -v hyperfine >/dev/null; then
        hyperfine --style none --warmup 1 --runs 10 --export-json "$work/scrot.json" \
            "scrot -o $out" >/dev/null
        python3 -c 'import json,sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["mean"] * 1000))' \
            "$work/scrot.json"
    else
        scrot -o "$out"
        local start end
        start=$(date +%s%N)
        for _ in 1 2 3 4 5; do scrot -o "$out"; done
        end=$(date +%s%N)
        echo "$(((end - start) / 5 / 1000000))"
    fi
}

summary=()
for size in "${sizes[@]}"; do
    w=${size%x*}
    h=${size#*x}
    echo "=== ${w}x${h} ==="
    start_server "$size"
    desktop_picture "$w" "$h" "$work/desktop.png"
    # Sets the root background and leaves; its exit status is 1 even when that worked.
    display -window root "$work/desktop.png" || true

    "$bench" --benchmark_counters_tabular=true \
        --benchmark_out="$work/bench.json" --benchmark_out_format=json
    ours=$(python3 - "$work/bench.json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
full = runs.get("BM_CaptureDisplay/min_time:2.000/real_time") or next(
    b for n, b in runs.items() if n.startswith("BM_CaptureDisplay"))
grab = next(b for n, b in runs.items() if n.startswith("BM_CaptureOnly/"))
print("%.1f %.1f %d" % (full["ms"], grab["ms"], full["png_bytes"]))
PY
)
    read -r ours_ms grab_ms ours_bytes <<<"$ours"
    scrot_ms=$(mean_ms_of_scrot "$work/scrot.png")
    scrot_bytes=$(stat -c %s "$work/scrot.png")
    stop_server
    summary+=("$(printf '%-10s  capture_display %7s ms  %10s B   (capture alone %6s ms)   scrot %7s ms  %10s B' \
        "${w}x${h}" "$ours_ms" "$ours_bytes" "$grab_ms" "$scrot_ms" "$scrot_bytes")")
done

echo
echo "capture_display: enumerate + capture + PNG + data URL, in memory; scrot: a whole process writing a PNG file"
printf '%s\n' "${summary[@]}"
