#!/usr/bin/env bash
# The upload notification on sway is a layer surface in the top-right corner of the
# output, 18 pixels in from its edges; its buttons take the pointer; it goes when
# dismissed. No window of ours appears in the window tree for it.
. "$(dirname "$0")/lib.sh"

start_kestrelbay --startup
start_pointer 1920 1080
notification='{"title":"e2e-shot.png","fileSize":2048,"createdAt":"2030-01-02T03:04:05Z","shareUrl":null,"fallbackId":"e2e-id-42","previewDataUrl":null}'
"$KB_CTL" --socket "$KB_SOCKET" --store set kestrelbay.desktop.pendingUploadNotification "$notification" >/dev/null
shown() { ctl notify --state notifyFace | grep -q '"shown":true'; }
check "the notify view shows the card" wait_until 5 shown

# The card is near white on the dark desktop: 420x132 at 1482,18, the card inside an
# 8-pixel margin.
corner() { grim -o HEADLESS-1 "$KB_WORK/corner.png"; }
white() { [[ $(pixel "$KB_WORK/corner.png" "$1" "$2") == F[A-F]F[A-F]F[A-F] ]]; }
drawn() { corner && white 1750 130; }
check "the card is drawn in the top-right corner" wait_until 5 drawn
check "its left part is there" white 1500 40
check "its right part is there" white 1884 130
check "nothing of it left of the corner area" bash -c "! [[ \$(convert '$KB_WORK/corner.png' -format '%[hex:p{1470,80}]' info:) == F* ]]"
check "nothing of it below" bash -c "! [[ \$(convert '$KB_WORK/corner.png' -format '%[hex:p{1700,160}]' info:) == F* ]]"
check "it is no window in sway's tree" is_gone "Kestrelbay Upload"

note "the Dismiss button takes a click"
# Dismiss is the right-most of the 34x34 buttons, 18 pixels in from the card's edge.
pointer move 1865 84
pointer sleep 100
pointer click
pointer_sync
check "the card is dismissed" wait_until 5 bash -c "! ctl_out=\$('$KB_CTL' --socket '$KB_SOCKET' --window notify --state notifyFace); [[ \$ctl_out != *'\"shown\":true'* ]]"
gone() { corner && ! white 1750 130; }
check "the surface is gone" wait_until 5 gone
stop_kestrelbay
finish
