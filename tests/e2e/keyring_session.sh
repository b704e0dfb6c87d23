# shellcheck shell=bash
# Sourced first by the scripts that use the keyring: runs the whole script again inside a
# D-Bus session of its own, where gnome-keyring's secret service is then started unlocked.
if [ -z "${KB_E2E_DBUS:-}" ]; then
  KB_E2E_DBUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
printf e2e-keyring-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
