# shellcheck shell=bash
# Sourced by the session scripts of the Wayland test beds (gnome_session.sh,
# kwin_session.sh): compositors refuse to run as root, so a session started by root
# runs as the ordinary user kestrelbay-test (made when missing), in a session bus of its
# own.
#   kb_rerun_as_test_user SCRIPT ARGS...
# When root: runs `bash SCRIPT ARGS...` as that user inside dbus-run-session and exits
# with its status; with kb_bus_config set to a bus configuration file, the session bus
# is that one's. Files named by KB_* variables that hold a path, arguments that are
# files, and the folder of SCRIPT (and of a script among the arguments) are copied where
# that user can read them when it cannot already. Otherwise it returns at once.

kb_test_user=kestrelbay-test

kb_rerun_as_test_user() {
  [ "$(id -u)" = 0 ] || return 0
  local script=$1
  shift
  id "$kb_test_user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$kb_test_user"
  local work
  work=$(mktemp -d /tmp/kb-user.XXXXXX)
  mkdir -p "$work/reach"
  kb_readable() { runuser -u "$kb_test_user" -- test -r "$1"; }
  kb_reach() {
    local path=$1 copy
    if kb_readable "$path"; then echo "$path"; return; fi
    copy=$work/reach/$(echo "$path" | md5sum | cut -c1-8)
    if [ -d "$path" ]; then cp -r "$path" "$copy"; else mkdir -p "$copy" && cp "$path" "$copy/" && copy=$copy/$(basename "$path"); fi
    echo "$copy"
  }
  local passed=() var value args=() a dir status=0
  for var in $(compgen -e | grep '^KB_' || true); do
    value=${!var}
    if [ -e "$value" ]; then value=$(kb_reach "$value"); fi
    passed+=("$var=$value")
  done
  for a in "$@"; do
    if [ -f "$a" ] && [[ $a == *.sh ]]; then
      dir=$(kb_reach "$(dirname "$a")")
      args+=("$dir/$(basename "$a")")
    elif [ -f "$a" ]; then
      args+=("$(kb_reach "$a")")
    else
      args+=("$a")
    fi
  done
  script=$(kb_reach "$(dirname "$script")")/$(basename "$script")
  local bus_args=()
  [ -z "${kb_bus_config:-}" ] || bus_args=(--config-file="$(kb_reach "$kb_bus_config")")
  chown -R "$kb_test_user" "$work"
  runuser -u "$kb_test_user" -- env -i PATH="$PATH" LANG=C.UTF-8 HOME="$work" \
    KB_SESSION_WORK="$work" "${passed[@]}" \
    dbus-run-session "${bus_args[@]}" -- bash "$script" "${args[@]}" || status=$?
  kb_remove_session_folder "$work"
  exit "$status"
}

# The document portal, where the bus started it, mounts a file system in the runtime
# folder and may still be leaving it when the session ends.
kb_remove_session_folder() {  # kb_remove_session_folder FOLDER
  local mount
  for mount in "$1"/session.*/runtime/doc; do
    [ -d "$mount" ] || continue
    fusermount3 -u -z "$mount" 2>/dev/null || fusermount -u -z "$mount" 2>/dev/null || true
  done
  for _ in 1 2 3 4 5; do
    rm -rf "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "note: could not remove $1" >&2
}

# Ends a compositor the session started: asked first, then made to, so that one stuck
# in its shutdown does not hold the test until ctest's time-out.
kb_stop() {  # kb_stop PID
  kill "$1" 2>/dev/null || return 0
  local _
  for _ in $(seq 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
