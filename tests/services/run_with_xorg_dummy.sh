#!/usr/bin/env bash
# Runs a command against a private Xorg (dummy video driver) whose 3840x1080 screen is
# split into two RandR monitors in this order:
#   L  1920x1080 at +0+0     (on the dummy output)
#   R  1280x720  at +1920+0  (no output)
# Usage: run_with_xorg_dummy.sh command [args...]
# Exits 77 (ctest's skip code for these tests) when the server cannot be set up.
set -u

skip() {
    echo "SKIP: $*"
    [[ -f ${workdir:-}/log ]] && tail -n 30 "$workdir/log"
    exit 77
}

command -v Xorg >/dev/null 2>&1 || skip "Xorg is not installed"
command -v xrandr >/dev/null 2>&1 || skip "xrandr is not installed"
driver_dirs=(/usr/lib/xorg/modules/drivers /usr/lib/*/xorg/modules/drivers /usr/local/lib/xorg/modules/drivers)
found_driver=
for dir in "${driver_dirs[@]}"; do
    [[ -f $dir/dummy_drv.so ]] && found_driver=yes
done
[[ -n $found_driver ]] || skip "the Xorg dummy video driver is not installed"

workdir=$(mktemp -d)
server_pid=
cleanup() {
    if [[ -n $server_pid ]]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT

sed 's/VIRTUAL_SIZE/3840 1080/' "$(dirname "${BASH_SOURCE[0]}")/../support/xorg-dummy.conf" >"$workdir/xorg.conf"

# Xorg only runs as root (or through its setuid wrapper); say so instead of failing later.
if [[ $(id -u) -ne 0 ]] && [[ ! -u /usr/lib/xorg/Xorg.wrap ]]; then
    skip "Xorg needs root here (running as uid $(id -u))"
fi

Xorg -displayfd 3 -noreset -nolisten tcp -config "$workdir/xorg.conf" -logfile "$workdir/log" \
    3>"$workdir/display" >"$workdir/stdout" 2>&1 &
server_pid=$!

for _ in $(seq 150); do
    [[ -s $workdir/display ]] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
        server_pid=
        cat "$workdir/stdout"
        skip "Xorg exited at start"
    fi
    sleep 0.1
done
[[ -s $workdir/display ]] || skip "Xorg did not come up within 15 s"

DISPLAY=":$(tr -d '[:space:]' <"$workdir/display")"
export DISPLAY

output=$(xrandr --query | awk '$2 == "connected" { print $1; exit }')
[[ -n $output ]] || skip "the dummy driver offers no connected output"

# Setting a mode shrinks the screen to fit it, so the screen size comes after.
set -e
xrandr --output "$output" --mode 1920x1080 --pos 0x0
xrandr --fb 3840x1080
# Automatic monitors (one per output) would stand beside ours; L replaces the one of
# the output, any other goes.
for name in $(xrandr --listmonitors | awk 'NR > 1 { print $2 }' | tr -d '+*'); do
    xrandr --delmonitor "$name" >/dev/null 2>&1 || true
done
xrandr --setmonitor L 1920/508x1080/286+0+0 "$output" >/dev/null
xrandr --setmonitor R 1280/338x720/190+1920+0 none >/dev/null
set +e

echo "Xorg (dummy) on $DISPLAY, output $output:"
monitors=$(xrandr --listmonitors)
printf '%s\n' "$monitors"
if [[ $(head -n 1 <<<"$monitors") != "Monitors: 2" ]] ||
    ! grep -q ' L 1920/508x1080/286+0+0 ' <<<"$monitors" ||
    ! grep -q ' R 1280/338x720/190+1920+0' <<<"$monitors"; then
    echo "The monitors are not laid out as intended"
    exit 1
fi

"$@"
status=$?
exit "$status"
