#!/usr/bin/env bash
# Runs a command against a private Xvfb: run_with_xvfb.sh WIDTHxHEIGHTxDEPTH command [args...]
# The server picks a free display number itself (-displayfd) and is stopped on exit.
# Exits 77 (ctest's skip code for these tests) when no Xvfb can be started.
set -u

geometry=${1:?usage: run_with_xvfb.sh WIDTHxHEIGHTxDEPTH command [args...]}
shift

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIP: Xvfb is not installed"
    exit 77
fi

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

Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset \
    3>"$workdir/display" >"$workdir/log" 2>&1 &
server_pid=$!

for _ in $(seq 100); do
    [[ -s $workdir/display ]] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "SKIP: Xvfb exited at start:"
        cat "$workdir/log"
        server_pid=
        exit 77
    fi
    sleep 0.1
done
if [[ ! -s $workdir/display ]]; then
    echo "SKIP: Xvfb did not come up within 10 s"
    cat "$workdir/log"
    exit 77
fi

DISPLAY=":$(tr -d '[:space:]' <"$workdir/display")"
export DISPLAY
echo "Xvfb $geometry on $DISPLAY"
"$@"
status=$?
exit "$status"
