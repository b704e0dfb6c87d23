#!/usr/bin/env bash
# Runs a command inside a fresh headless sway session of its own: its own runtime
# folder, home and D-Bus session bus, stopped again on exit.
#   sway_session.sh [--output WxH[@SCALE][+X+Y][/TRANSFORM]]... [--services] -- COMMAND [ARGS...]
# Outputs are HEADLESS-1, HEADLESS-2 ... in the order given (default one 1920x1080).
# The session bus starts no service on demand unless --services is given: the desktop
# portal, its back-ends and the rest stay out of tests that do not use them.
# sway refuses to run as root: run as root, the session belongs to the ordinary user
# kestrelbay-test (made when missing), and the files named by KB_* variables that hold
# a path, the command and the folder of a script it runs are copied where that user
# can read them when it cannot already. Exits 77 (ctest's skip code) without sway.
set -euo pipefail
# shellcheck source=tests/support/test_user.sh
. "$(dirname "${BASH_SOURCE[0]}")/test_user.sh"

kb_test_user=kestrelbay-test
outputs=()
services=0
while [ $# -gt 0 ]; do
  case $1 in
    --output) outputs+=("$2"); shift 2 ;;
    --services) services=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: sway_session.sh [--output SPEC]... -- COMMAND [ARGS...]" >&2; exit 2; }
[ ${#outputs[@]} -gt 0 ] || outputs=(1920x1080)
command -v sway >/dev/null 2>&1 || { echo "SKIP: sway is not installed"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bus_args=()
[ "$services" = 1 ] || bus_args=(--config-file="$here/private-session-bus.conf")

if [ "$(id -u)" = 0 ] && [ -z "${KB_SWAY_AS_USER:-}" ]; then
  id "$kb_test_user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$kb_test_user"
  work=$(mktemp -d /tmp/kb-sway.XXXXXX)
  # The document portal's mount may outlive the session; a folder left behind is no
  # failure of the test.
  trap 'kb_remove_session_folder "$work"' EXIT
  mkdir -p "$work/reach"
  readable() { runuser -u "$kb_test_user" -- test -r "$1"; }
  # A path the test user cannot read is copied into the session's folder.
  reach() {
    local path=$1 copy
    if readable "$path"; then echo "$path"; return; fi
    copy=$work/reach/$(echo "$path" | md5sum | cut -c1-8)
    if [ -d "$path" ]; then cp -r "$path" "$copy"; else mkdir -p "$copy" && cp "$path" "$copy/" && copy=$copy/$(basename "$path"); fi
    echo "$copy"
  }
  passed=()
  for var in $(compgen -e | grep '^KB_' || true); do
    value=${!var}
    if [ -e "$value" ]; then value=$(reach "$value"); fi
    passed+=("$var=$value")
  done
  args=()
  for a in "$@"; do
    if [ -f "$a" ] && [[ $a == *.sh ]]; then
      # A script is reached with its whole folder, so that it finds what it sources.
      dir=$(reach "$(dirname "$a")")
      args+=("$dir/$(basename "$a")")
    elif [ -f "$a" ]; then
      args+=("$(reach "$a")")
    else
      args+=("$a")
    fi
  done
  session=$(reach "$here")/sway_session.sh
  # The bus's config file too must be the test user's to read.
  [ "$services" = 1 ] || bus_args=(--config-file="$(dirname "$session")/private-session-bus.conf")
  chown -R "$kb_test_user" "$work"
  output_args=()
  for o in "${outputs[@]}"; do output_args+=(--output "$o"); done
  [ "$services" = 1 ] && output_args+=(--services)
  status=0
  runuser -u "$kb_test_user" -- env -i PATH="$PATH" LANG=C.UTF-8 HOME="$work" KB_SWAY_AS_USER=1 \
    KB_SWAY_WORK="$work" "${passed[@]}" \
    dbus-run-session "${bus_args[@]}" -- bash "$session" "${output_args[@]}" -- "${args[@]}" || status=$?
  exit "$status"
fi

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  output_args=()
  for o in "${outputs[@]}"; do output_args+=(--output "$o"); done
  [ "$services" = 1 ] && output_args+=(--services)
  exec dbus-run-session "${bus_args[@]}" -- bash "$0" "${output_args[@]}" -- "$@"
fi

work=${KB_SWAY_WORK:-}
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/kb-sway.XXXXXX)
  owned_work=1
fi
session=$(mktemp -d "$work/session.XXXXXX")
export XDG_RUNTIME_DIR=$session/runtime HOME=$session/home XDG_CONFIG_HOME=$session/config
export XDG_DATA_HOME=$session/data XDG_CACHE_HOME=$session/cache
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export KB_SESSION_DIR=$session
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
export WLR_HEADLESS_OUTPUTS=${#outputs[@]}
unset DISPLAY WAYLAND_DISPLAY

# One output line each: WxH[@SCALE][+X+Y][/TRANSFORM].
{
  echo "xwayland disable"
  echo "default_border none"
  echo "focus_follows_mouse no"
  # The headless outputs draw the pointer into their pictures (no hardware cursor):
  # hidden once it rests, it stays out of captures and reference pictures.
  echo "seat * hide_cursor 100"
  n=0
  for spec in "${outputs[@]}"; do
    n=$((n + 1))
    [[ $spec =~ ^([0-9]+x[0-9]+)(@([0-9.]+))?(\+(-?[0-9]+)\+(-?[0-9]+))?(/([0-9a-z-]+))?$ ]] ||
      { echo "bad output: $spec" >&2; exit 2; }
    line="output HEADLESS-$n resolution ${BASH_REMATCH[1]} scale ${BASH_REMATCH[3]:-1}"
    [ -n "${BASH_REMATCH[4]}" ] && line+=" position ${BASH_REMATCH[5]} ${BASH_REMATCH[6]}"
    [ -n "${BASH_REMATCH[8]}" ] && line+=" transform ${BASH_REMATCH[8]}"
    echo "$line"
  done
} >"$session/sway.cfg"

cleanup() {
  if [ -n "${sway_pid:-}" ]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  if [ -n "${owned_work:-}" ]; then kb_remove_session_folder "$work"; fi
  return 0
}
trap cleanup EXIT

sway -c "$session/sway.cfg" >"$session/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 200); do
  [ -S "$XDG_RUNTIME_DIR/wayland-1" ] && ls "$XDG_RUNTIME_DIR"/sway-ipc.* >/dev/null 2>&1 && break
  kill -0 "$sway_pid" 2>/dev/null || { echo "sway ended at start:"; cat "$session/sway.log"; exit 1; }
  sleep 0.05
done
[ -S "$XDG_RUNTIME_DIR/wayland-1" ] || { echo "sway did not come up"; cat "$session/sway.log"; exit 1; }
export WAYLAND_DISPLAY=wayland-1
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*)
export SWAYSOCK
# Every output is configured before the command runs.
for _ in $(seq 100); do
  [ "$(swaymsg -t get_outputs -r | grep -c '"active": true')" -ge "$n" ] && break
  sleep 0.05
done
status=0
"$@" || status=$?
exit "$status"
