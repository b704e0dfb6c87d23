#!/usr/bin/env bash
# The main window's recent uploads against the local service: with five uploads stored
# there, the Overview lists the newest four with their thumbnails; "Delete from server"
# removes one on the service, and "Remove from desktop history" hides one here only.
. "$(dirname "$0")/keyring_session.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/cloud_server.sh"
. "$(dirname "$0")/main_window.sh"

artifacts=${KB_ARTIFACTS:-$KB_E2E_WORK/artifacts}
mkdir -p "$artifacts"

start_cloud_server
trap 'stop_cloud_server || true' EXIT

note "five uploads on the service, oldest first"
colors=('#dc2626' '#16a34a' '#2563eb' '#f59e0b' '#7c3aed')
for i in 1 2 3 4 5; do
  convert -size 320x180 "xc:${colors[$((i - 1))]}" "$KB_E2E_WORK/shot-$i.png"
  curl -sS --fail-with-body -H "Authorization: Bearer $KB_CLOUD_TOKEN" -F "title=Shot $i" \
    -F "screenshot=@$KB_E2E_WORK/shot-$i.png;type=image/png" \
    "$KB_CLOUD_URL/api/screenshots/upload-and-share" >/dev/null
  sleep 0.05  # distinct creation times
done
check "the service holds five" test "$(cloud_upload_count)" = 5

start_kestrelbay
shown_titles() { face | jq -r '[.result.uploads[].title] | join(",")'; }
shown_thumbnails() { face | jq -r '[.result.uploads[].thumbnail] | join(",")'; }
titles_are() { [ "$(shown_titles)" = "$1" ]; }

note "connect the main window to the local service"
connect_to_service "$KB_CLOUD_URL" "$KB_CLOUD_TOKEN" 1100 900

note "the Overview lists the newest four"
click_on navOverview
check "the Overview is shown" wait_until 5 face_has '"section":"overview"'
click_on refreshHistory
check "the newest four, newest first" wait_until 10 titles_are "Shot 5,Shot 4,Shot 3,Shot 2"
all_thumbnails() { [ "$(shown_thumbnails)" = "true,true,true,true" ]; }
check "each with its thumbnail" wait_until 10 all_thumbnails
sleep 0.3
import -window "$(main_window)" "$artifacts/main-window-e2e-1100x900-overview.png" || true
# The first thumbnail shows the newest upload's colour (#7c3aed) at its middle.
first_thumbnail_colour() {
  local x y w h
  read -r x y w h < <(face | jq -r '.result.widgets.thumbnail0 | @tsv')
  import -window root "$KB_E2E_WORK/screen.png"
  convert "$KB_E2E_WORK/screen.png" -format "%[hex:p{$((x + w / 2)),$((y + h / 2))}]" info: | cut -c1-6
}
colour=$(first_thumbnail_colour)
check "the first thumbnail shows the newest upload ($colour)" test "$colour" = 7C3AED

note "Delete from server"
deleted_id=$(face | jq -r '.result.uploads[0].id')
click_on delete0
check "the status says so" wait_until 10 face_has '"status":"Screenshot deleted"'
check "the service holds four" wait_until 5 test "$(cloud_upload_count)" = 4
check "the deleted one is gone from the service" \
  test "$(cloud_uploads | jq -r --arg id "$deleted_id" '[.uploads[] | select(.id == $id)] | length')" = 0
check "the list moves up" wait_until 5 titles_are "Shot 4,Shot 3,Shot 2,Shot 1"

note "Remove from desktop history"
click_on remove0
check "the status says so" wait_until 5 face_has '"status":"Removed from desktop history"'
check "the list hides it" wait_until 5 titles_are "Shot 3,Shot 2,Shot 1"
check "the service still holds four" test "$(cloud_upload_count)" = 4
click_on refreshHistory
sleep 1
check "a refresh does not bring it back" titles_are "Shot 3,Shot 2,Shot 1"

[ "$failures" = 0 ] || echo "shown at the end: $(shown_titles) / thumbnails $(shown_thumbnails)"
stop_kestrelbay
finish
