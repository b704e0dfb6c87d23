#!/usr/bin/env bash
# Round trip of `kestrelbay-ctl capture_display` against a running instance (enumerate,
# capture, PNG, data URL, JSON over the control socket) next to scrot writing the same
# screen to a file, side by side in one run on a private Xvfb with a desktop-like picture.
#
# Usage: bench/ctl_vs_scrot.sh [BUILD_DIR] [WIDTHxHEIGHT]   (default: build 3840x2160)
set -euo pipefail
build=${1:-build}
size=${2:-3840x2160}
w=${size%x*}
h=${size#*x}
kb=$build/app/kestrelbay
ctl=$build/tools/kestrelbay-ctl
[[ -x $kb && -x $ctl ]] || { echo "build kestrelbay and kestrelbay-ctl in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill ${kb_pid:-} ${x_pid:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
x_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY

# shellcheck source=bench/desktop_picture.sh
. "$(dirname "$0")/desktop_picture.sh"
desktop_picture "$w" "$h" "$work/desktop.png"
display -window root "$work/desktop.png" || true

export XDG_RUNTIME_DIR=$work/runtime && mkdir -m 700 "$XDG_RUNTIME_DIR"
KESTRELBAY_CONTROL_SOCKET=$work/ctl.sock "$kb" --startup >"$work/kb.log" 2>&1 &
kb_pid=$!
for _ in $(seq 100); do "$ctl" --socket "$work/ctl.sock" --window capture list_displays >/dev/null 2>&1 && break; sleep 0.1; done

runs=10
ms_now() { date +%s%N; }
ours=()
for _ in $(seq $runs); do
  t0=$(ms_now)
  "$ctl" --socket "$work/ctl.sock" --window capture capture_display '{"displayIndex":0}' >"$work/answer.json"
  ours+=($((($(ms_now) - t0) / 1000000)))
done
theirs=()
for _ in $(seq $runs); do
  t0=$(ms_now)
  scrot -o "$work/scrot.png"
  theirs+=($((($(ms_now) - t0) / 1000000)))
done
sed -e 's/.*base64,//' -e 's/".*//' "$work/answer.json" | base64 -d >"$work/ours.png"
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
ours_bytes=$(stat -c %s "$work/ours.png")
scrot_bytes=$(stat -c %s "$work/scrot.png")
echo "screen ${size}, median of $runs"
echo "kestrelbay-ctl capture_display: $(median "${ours[@]}") ms, PNG $ours_bytes bytes"
echo "scrot -o file.png:              $(median "${theirs[@]}") ms, PNG $scrot_bytes bytes"
awk -v a="$(median "${ours[@]}")" -v b="$(median "${theirs[@]}")" -v c="$ours_bytes" -v d="$scrot_bytes" \
  'BEGIN { printf "time ratio %.2f (target <= 0.25), size ratio %.2f (target <= 1.25)\n", a / b, c / d }'
