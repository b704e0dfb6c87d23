#!/usr/bin/env bash
# GNOME Shell (headless, two 1280x720 monitors side by side): no wlr-screencopy and no
# layer shell, so Kestrelbay chooses the desktop portal for its pictures and GNOME
# Shell's notifications for the upload card. The background spans both monitors with a
# colour block per quarter of each: each display's picture shows its own four.
. "$(dirname "$0")/lib.sh"

colours=(c81e1e 1ec81e 1e1ec8 c8c81e 1ec8c8 c81ec8 643296 966432)
blocks=()
for c in "${colours[@]}"; do blocks+=("xc:#$c"); done
convert -size 320x720 "${blocks[@]}" +append "$KB_WORK/background.png"
gsettings set org.gnome.desktop.background picture-uri "file://$KB_WORK/background.png"
gsettings set org.gnome.desktop.background picture-uri-dark "file://$KB_WORK/background.png"
gsettings set org.gnome.desktop.background picture-options spanned

start_kestrelbay --startup
displays=$(ctl main list_displays)
check "both monitors are listed at their size ($displays)" test "$displays" = \
  '{"ok":true,"result":[{"index":0,"name":"Display 1","width":1280,"height":720},{"index":1,"name":"Display 2","width":1280,"height":720}]}'

# The colours in the middle of each quarter, 400 pixels down (below the top bar).
quarters() {  # quarters PNG
  local x
  for x in 160 480 800 1120; do printf '%s ' "$(pixel "$1" "$x" 400 | tr 'A-F' 'a-f')"; done
}
captured() {  # captured INDEX: the display's picture, as a PNG
  ctl capture capture_display "{\"displayIndex\":$1}" >"$KB_WORK/capture-$1.json" &&
    capture_png "$KB_WORK/capture-$1.json" "$KB_WORK/capture-$1.png"
}
shows() {  # shows INDEX COLOURS...
  local index=$1
  shift
  captured "$index" && [ "$(quarters "$KB_WORK/capture-$index.png")" = "$* " ]
}
note "each display cut from the portal's picture of the desktop"
check "display 1 shows its four colours" wait_until 30 shows 0 "${colours[@]:0:4}"
start=$(now_ms)
check "display 2 shows its four colours" shows 1 "${colours[@]:4:4}"
note "capture of display 2 through GNOME's portal: $(($(now_ms) - start)) ms"
check "the picture is the monitor's size" test "$(identify -format '%wx%h' "$KB_WORK/capture-1.png")" = 1280x720

note "kestrelbay --capture opens the capture with the portal's picture"
open_and_loaded() { editor_has '"imageLoaded":true'; }
"$KB_BIN" --capture
check "the capture opens" wait_until 15 open_and_loaded
check "its picture is the monitor's size" editor_has '"naturalSize":{"width":1280,"height":720}'
sleep 0.5
"$KB_BIN" --capture
check "the next launch closes it" wait_until 5 editor_has '"overlayActive":false,"imageLoaded":false,"busy":false'

note "the upload card as a notification of GNOME Shell"
shell_owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetNameOwner org.gnome.Shell.Notifications)
notifications_owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetNameOwner org.freedesktop.Notifications)
check "GNOME Shell is the notification service" test "$shell_owner" = "$notifications_owner"
# Its answers go to the caller alone: a monitor of the bus sees them.
dbus-monitor --session "interface='org.freedesktop.Notifications'" >"$KB_WORK/notifications.log" 2>&1 7<&- &
started_pids+=($!)
sleep 0.3
notification='{"title":"e2e-shot.png","fileSize":2048,"createdAt":"2030-01-02T03:04:05Z","shareUrl":"https://share.example/s/e2e","fallbackId":"e2e-id-42","previewDataUrl":null}'
"$KB_CTL" --socket "$KB_SOCKET" --store set kestrelbay.desktop.pendingUploadNotification "$notification" >/dev/null
shown() { ctl notify --state notifyFace | grep -q '"shown":true'; }
check "the notify view shows the card" wait_until 5 shown
sleep 1  # GNOME Shell names the notification
ctl notify hide_upload_notification_window >/dev/null
closed() { grep -A2 'member=NotificationClosed' "$KB_WORK/notifications.log" | grep -q 'uint32 3'; }
check "GNOME Shell held the notification and closed it when asked" wait_until 5 closed

note "a refusal names GNOME's settings"
gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
  --object-path /org/freedesktop/impl/portal/PermissionStore \
  --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
  screenshot true screenshot '' "['no']" >/dev/null
start=$(now_ms)
refused=$(ctl capture capture_display '{"displayIndex":0}' || true)
took=$(($(now_ms) - start))
check "the capture says where to allow screenshots: $refused" contains "$refused" \
  'GNOME did not allow Kestrelbay to take a screenshot: allow screenshots for Kestrelbay in Settings → Apps'
check "at once ($took ms)" test "$took" -lt 4000
noticed() { grep -q 'string "Kestrelbay could not take the screenshot"' "$KB_WORK/notifications.log"; }
check "GNOME Shell shows it as a notification" wait_until 5 noticed
stop_kestrelbay
finish
