# shellcheck shell=bash
# Helpers for the end-to-end scripts; sourced after session.sh has set up the X session.
# KB_BIN and KB_CTL name the program and the control tool.
set -euo pipefail

KB_SOCKET=$KB_E2E_WORK/control.sock
KB_LOG=$KB_E2E_WORK/kestrelbay.log
# shellcheck source=tests/e2e/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Visible windows with exactly this title.
visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
is_visible() { [ -n "$(visible_window "$1")" ]; }
is_hidden() { [ -z "$(visible_window "$1")" ]; }
geometry() {  # x,y WxH of a window's inside as placed on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x "," y " " w "x" h}'
}
at_geometry() { [ "$(geometry "$1")" = "$2" ]; }
at_place() { [ "$(geometry "$1" | cut -d' ' -f1)" = "$2" ]; }

# openbox's stock configuration binds Print and Alt+Print to scrot. Drops those two
# bindings and waits until another client (kb-grab-keys, KB_GRAB_KEYS) can have Print.
KB_GRAB_KEYS=${KB_GRAB_KEYS:-$(dirname "$KB_BIN")/../tests/e2e/kb-grab-keys}
print_is_free() { [ "$(timeout 1 "$KB_GRAB_KEYS" Print 2>/dev/null || true)" = grabbed ]; }
free_print_key() {
  mkdir -p "$XDG_CONFIG_HOME/openbox"
  sed '/<keybind key="\(A-\)\?Print">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$XDG_CONFIG_HOME/openbox/rc.xml"
  openbox --reconfigure
  wait_until 5 print_is_free || { echo "openbox still holds Print"; return 1; }
}
