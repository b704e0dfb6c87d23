#!/usr/bin/env bash
# Runs a command inside a private D-Bus session:
#   run_with_secret_service.sh keyring command...  with gnome-keyring, its login keyring
#                                                  created and unlocked
#   run_with_secret_service.sh none command...     with no Secret Service at all (nothing
#                                                  can be started on demand either)
# HOME and the XDG folders point at a fresh folder, so no real keyring is touched.
# Exits 77 (ctest's skip code) when the tools are missing.
set -u
mode=${1:?usage: run_with_secret_service.sh keyring|none command [args...]}
shift

command -v dbus-run-session >/dev/null 2>&1 || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
if [[ $mode == keyring ]] && ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "SKIP: gnome-keyring-daemon is not installed"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No unlock prompt can appear anywhere.
unset DISPLAY WAYLAND_DISPLAY

status=0
case $mode in
keyring)
    # --unlock reads the password on stdin and creates the login keyring with it.
    dbus-run-session -- bash -c '
        printf kestrelbay-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77
        "$@"' bash "$@"
    status=$?
    ;;
none)
    cat >"$work/session.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-run-session --config-file="$work/session.conf" -- "$@"
    status=$?
    ;;
*)
    echo "unknown mode: $mode"
    exit 2
    ;;
esac
exit "$status"
