#!/usr/bin/env bash
# Saving, the clipboard, launch at login and the API token answer through the control
# socket. The token goes to gnome-keyring in a D-Bus session of this script's own.
. "$(dirname "$0")/keyring_session.sh"
. "$(dirname "$0")/lib.sh"

png=$KB_E2E_WORK/sample.png
convert -size 64x40 gradient:'#1d4ed8-#fbbf24' "$png"
url="data:image/png;base64,$(base64 -w0 "$png")"
ok_null='{"ok":true,"result":null}'

# The dialog opens in the program's working folder.
dialog_dir=$KB_E2E_WORK/dialog
mkdir -p "$dialog_dir"
cd "$dialog_dir" || exit 1
start_kestrelbay --startup

note "save_capture_quick"
answer=$(ctl capture save_capture_quick "{\"dataUrl\":\"$url\",\"suggestedName\":\" report: final? \"}")
saved="$HOME/Pictures/Kestrelbay/report- final-.png"
check "answers the path in Pictures/Kestrelbay" test "$answer" = "{\"ok\":true,\"result\":{\"path\":\"$saved\"}}"
check "the file holds the PNG bytes" cmp -s "$png" "$saved"
answer=$(ctl capture save_capture_quick '{"dataUrl":"not a data url","suggestedName":"x"}' || true)
check "bad data is refused" test "$answer" = '{"ok":false,"error":"Invalid image data"}'
answer=$(ctl capture save_capture_quick '{"dataUrl":1,"suggestedName":"x"}' || true)
check "a number for dataUrl is refused naming it" grep -q '"ok":false.*dataUrl' <<<"$answer"

note "save_capture_to_disk"
dialog_title="Save Kestrelbay capture"
ctl capture save_capture_to_disk "{\"dataUrl\":\"$url\",\"suggestedName\":\"a/b\"}" >"$KB_E2E_WORK/dialog.out" &
ctl_pid=$!
check "the save dialog opens with its title" wait_until 10 is_visible "$dialog_title"
xdotool windowactivate --sync "$(visible_window "$dialog_title")" key --clearmodifiers Return
wait "$ctl_pid" || true
check "accepting the cleaned name saves there" \
  test "$(cat "$KB_E2E_WORK/dialog.out")" = "{\"ok\":true,\"result\":{\"path\":\"$dialog_dir/a-b.png\"}}"
check "the chosen file holds the PNG bytes" cmp -s "$png" "$dialog_dir/a-b.png"

ctl capture save_capture_to_disk "{\"dataUrl\":\"$url\",\"suggestedName\":\"cancelled\"}" >"$KB_E2E_WORK/dialog.out" &
ctl_pid=$!
check "the dialog opens again" wait_until 10 is_visible "$dialog_title"
xdotool windowactivate --sync "$(visible_window "$dialog_title")" key --clearmodifiers Escape
wait "$ctl_pid" || true
check "cancelling answers null" test "$(cat "$KB_E2E_WORK/dialog.out")" = "$ok_null"
check "cancelling writes nothing" test ! -e "$dialog_dir/cancelled.png"

note "clipboard"
check "copy_image_to_clipboard answers null" test "$(ctl capture copy_image_to_clipboard "{\"dataUrl\":\"$url\"}")" = "$ok_null"
timeout 10 xclip -o -selection clipboard -t image/png >"$KB_E2E_WORK/clip.png" || true
check "the clipboard holds the same PNG" cmp -s "$png" "$KB_E2E_WORK/clip.png"
check "no clipboard image file is left in the runtime or temporary folder" \
  test ! -e "$XDG_RUNTIME_DIR/kestrelbay-clipboard-$KB_PID.png" -a ! -e "${TMPDIR:-/tmp}/kestrelbay-clipboard-$KB_PID.png"
text='Grüße – 🚀 ✓'
check "copy_text_to_clipboard answers null" test "$(ctl main copy_text_to_clipboard "{\"value\":\"$text\"}")" = "$ok_null"
check "the clipboard holds the text" test "$(timeout 10 xclip -o -selection clipboard)" = "$text"
check "empty text is copied too" test "$(ctl main copy_text_to_clipboard '{"value":""}')" = "$ok_null"
check "the clipboard is empty" test -z "$(timeout 10 xclip -o -selection clipboard)"

note "launch at login"
entry=$XDG_CONFIG_HOME/autostart/Kestrelbay.desktop
# No choice was made yet, so the views turned it on as they loaded.
check "on after the views' load" test "$(ctl main get_launch_at_login)" = '{"ok":true,"result":true}'
check "set true answers true" test "$(ctl main set_launch_at_login '{"enabled":true}')" = '{"ok":true,"result":true}'
check "the entry starts this program with --startup" grep -qxF "Exec=\"$(readlink -f "$KB_BIN")\" --startup" "$entry"
check "reads true" test "$(ctl main get_launch_at_login)" = '{"ok":true,"result":true}'
check "set false answers false" test "$(ctl main set_launch_at_login '{"enabled":false}')" = '{"ok":true,"result":false}'
check "the entry is gone" test ! -e "$entry"
check "reads false" test "$(ctl main get_launch_at_login)" = '{"ok":true,"result":false}'
answer=$(ctl main set_launch_at_login '{"enabled":"yes"}' || true)
check "a text for enabled is refused naming it" grep -q '"ok":false.*enabled' <<<"$answer"

note "API token"
token=' e2e-secret token '
check "no token at first" test "$(ctl main get_api_token)" = "$ok_null"
check "set_api_token answers null" test "$(ctl main set_api_token "{\"token\":\"$token\"}")" = "$ok_null"
check "the token comes back untrimmed" test "$(ctl capture get_api_token)" = "{\"ok\":true,\"result\":\"$token\"}"
check "the keyring holds it under the application identifier" \
  test "$(timeout 10 secret-tool lookup application com.kestrelbay.desktop)" = "$token"
check "clear_api_token answers null" test "$(ctl main clear_api_token)" = "$ok_null"
check "no token after clearing" test "$(ctl notify get_api_token)" = "$ok_null"
check "clearing again is no error" test "$(ctl main clear_api_token)" = "$ok_null"
long=$(head -c 70000 /dev/zero | tr '\0' k)
answer=$(ctl main set_api_token "{\"token\":\"$long\"}" || true)
check "a token over 64 KiB is refused clearly" \
  test "$answer" = '{"ok":false,"error":"The API token is too long to keep (at most 65536 bytes)"}'

note "the session bus going away"
bus_pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.DBus | awk '{print $2}')
kill "$bus_pid"
sleep 1
check "the program lives on" kill -0 "$KB_PID"
answer=$(ctl main get_api_token || true)
check "the token commands fail with the keyring's message" grep -q '"ok":false.*desktop keyring' <<<"$answer"
check "the other commands still answer" test "$(ctl main get_launch_at_login)" = '{"ok":true,"result":false}'
stop_kestrelbay
check "the token is written nowhere else" sh -c "! grep -rqF 'e2e-secret' '$KB_E2E_WORK'"
finish
