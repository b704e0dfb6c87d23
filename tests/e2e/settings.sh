#!/usr/bin/env bash
# The settings form in the real main window: typed with xdotool, saved, and still there
# after a restart, with the token in the keyring and never in the local store. The
# keyring is gnome-keyring in a D-Bus session of this script's own.
. "$(dirname "$0")/keyring_session.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/main_window.sh"

default_url=${KB_DEFAULT_SERVICE_URL:-https://api.kestrelbay.app}
store_file=$XDG_DATA_HOME/kestrelbay/local-store.sqlite3
autostart=$XDG_CONFIG_HOME/autostart/Kestrelbay.desktop
artifacts=${KB_ARTIFACTS:-$KB_E2E_WORK/artifacts}
mkdir -p "$artifacts"

store_get() { "$KB_CTL" --socket "$KB_SOCKET" --store get "$1"; }
stored() { [ "$(store_get "$1")" = "{\"ok\":true,\"result\":$2}" ]; }
keyring_token() { timeout 10 secret-tool lookup application com.kestrelbay.desktop; }

note "first start"
start_kestrelbay
check "the main window shows" wait_until 10 is_visible Kestrelbay
check "the view has loaded" wait_until 10 face_has '"loaded":true'
check "the default base is written at load" stored kestrelbay.desktop.apiUrl "\"$default_url\""
check "launch at login is turned on, as no choice was made" wait_until 5 test -e "$autostart"
check "and the choice is written" stored kestrelbay.desktop.launchAtLoginPreference '"enabled"'
check "an install id is made" grep -Eq '"result":"[0-9a-f]{8}-[0-9a-f]{4}-4' <<<"$(store_get kestrelbay.desktop.installId)"

note "save settings by typing"
xdotool windowsize --sync "$(main_window)" 1100 760
xdotool windowactivate --sync "$(main_window)"
sleep 0.3
click_on navSettings
check "Settings is shown" wait_until 5 face_has '"section":"settings"'
click_on apiUrl
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 15 ' https://Files.Example.Test/API// '
check "the server line follows the typing" wait_until 5 face_has '"server":"Server: https://Files.Example.Test"'
click_on apiToken
xdotool type --delay 15 'e2e tok-en'
check "typing a token connects before saving" wait_until 5 face_has '"token":"Token: Connected"'
xdotool key Return
check "saving ends with its status" wait_until 10 face_has '"status":"Settings saved. Analytics not confirmed"'
check "the field holds the normalised base" face_has '"apiUrl":"https://Files.Example.Test"'
check "the base is stored normalised" stored kestrelbay.desktop.apiUrl '"https://Files.Example.Test"'
check "the token is in the keyring as typed" test "$(keyring_token)" = 'e2e tok-en'
check "the token is not in the local store" stored kestrelbay.desktop.apiToken null
check "nor anywhere in its files" eval "! grep -q 'e2e tok-en' '$store_file'*"
import -window "$(main_window)" "$artifacts/main-window-e2e-1100x760-settings.png"

note "launch at login off"
click_on launchAtLogin
check "the status says so" wait_until 5 face_has '"status":"Launch at login disabled"'
check "the login item is gone" test ! -e "$autostart"
check "the choice is kept" stored kestrelbay.desktop.launchAtLoginPreference '"disabled"'

note "restart"
stop_kestrelbay
start_kestrelbay --startup
check "the view has loaded again" wait_until 10 face_has '"loaded":true'
check "the saved base is back in the form" face_has '"apiUrl":"https://Files.Example.Test"'
check "the saved token is back in the form" face_has '"token":"Token: Connected"'
check "launch at login stays off" face_has '"launchAtLogin":false'
check "and no login item came back" test ! -e "$autostart"

note "a plain token in the store moves to the keyring"
"$KB_CTL" --socket "$KB_SOCKET" --store set kestrelbay.desktop.apiToken moved-token >/dev/null
stop_kestrelbay
start_kestrelbay --startup
check "the plain copy is deleted" wait_until 10 stored kestrelbay.desktop.apiToken null
check "the keyring holds it" test "$(keyring_token)" = moved-token

note "a damaged store file"
stop_kestrelbay
cp "$store_file" "$KB_E2E_WORK/kept.sqlite3"
rm -f "$store_file-wal" "$store_file-shm"
head -c 3000 /dev/urandom >"$store_file"
cp "$store_file" "$KB_E2E_WORK/damaged.sqlite3"
: >"$KB_LOG"
start_kestrelbay --startup
check "the view loads on defaults" wait_until 10 face_has "\"apiUrl\":\"$default_url\""
check "it says so once on standard error" test "$(grep -c 'could not use its local store' "$KB_LOG")" = 1
"$KB_CTL" --socket "$KB_SOCKET" --store set kestrelbay.desktop.apiUrl https://memory.test >/dev/null
stop_kestrelbay
check "the damaged file is left as it was" cmp -s "$store_file" "$KB_E2E_WORK/damaged.sqlite3"
finish
