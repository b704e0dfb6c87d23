#!/usr/bin/env bash
# The Wine session the Windows tests of a mingw-w64 build run in:
#   wine_session.sh start SESSION_DIR   fresh WINEPREFIX, a private Xvfb, wineserver up
#   wine_session.sh stop SESSION_DIR    ends the wineserver (and every Wine process) and Xvfb
# run_in_wine.sh runs one program inside the session. Everything lives in SESSION_DIR:
# the prefix, a private HOME (Wine links the user's shell folders into HOME, so the real
# one is never written), the logs, and `env`, which the runner reads.
# The daemons never hold the caller's output open, so ctest does not wait on them.
set -u

action=${1:?usage: wine_session.sh start|stop SESSION_DIR}
session=${2:?usage: wine_session.sh start|stop SESSION_DIR}
geometry=${KB_WINE_SCREEN:-800x600x24}

# Wine's own messages stay out of the tests' output; Mono and Gecko are not installed
# (nothing here needs them, and their installers would ask).
wine_env() {
    export WINEPREFIX="$session/prefix" HOME="$session/home" WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset WINEARCH WINESERVER WINELOADER
}

stop() {
    if [[ -d $session/prefix ]]; then
        (wine_env && wineserver -k) >/dev/null 2>&1
        (wine_env && timeout 10 wineserver -w) >/dev/null 2>&1
    fi
    if [[ -s $session/xvfb.pid ]]; then
        local pid
        pid=$(cat "$session/xvfb.pid")
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        rm -f "$session/xvfb.pid"
    fi
}

fail() {
    echo "wine session: $*" >&2
    for log in "$session"/*.log; do
        [[ -s $log ]] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }
    done
    stop
    exit 1
}

start() {
    command -v wine >/dev/null || fail "wine is not installed (Debian packages wine and wine64)"
    command -v Xvfb >/dev/null || fail "Xvfb is not installed (Debian package xvfb)"
    stop
    rm -rf "$session"
    mkdir -p "$session/home" "$session/prefix"

    # Xvfb picks a free display itself and writes its number once it accepts clients.
    setsid Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset \
        3>"$session/display" </dev/null >"$session/xvfb.log" 2>&1 &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do
        [[ -s $session/display ]] && break
        kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null || fail "Xvfb exited at start"
        sleep 0.1
    done
    [[ -s $session/display ]] || fail "Xvfb did not come up within 10 s"
    local display
    display=":$(tr -d '[:space:]' <"$session/display")"

    cat >"$session/env" <<EOF
export WINEPREFIX='$session/prefix' HOME='$session/home' DISPLAY='$display'
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset WINEARCH WINESERVER WINELOADER
EOF
    (
        # shellcheck disable=SC1091
        . "$session/env"
        # A persistent server keeps the registry and the desktop between the tests.
        wineserver -p </dev/null >"$session/wineserver.log" 2>&1 || exit 1
        wine wineboot --init </dev/null >"$session/wineboot.log" 2>&1 || exit 1
        # Wait until the prefix is written out and the first-start processes are done.
        timeout 120 wine cmd /c exit </dev/null >>"$session/wineboot.log" 2>&1
    ) || fail "the Wine prefix could not be made"
    [[ -d $session/prefix/drive_c/windows ]] || fail "the Wine prefix is incomplete"
    echo "Wine $(wine --version 2>/dev/null) prefix $session/prefix on Xvfb $display ($geometry)"
}

case $action in
    start) start ;;
    stop) stop; echo "Wine session stopped" ;;
    *) echo "unknown action $action" >&2; exit 2 ;;
esac
