#!/usr/bin/env bash
# The whole self-update against the local service, with a program built to trust the
# service's downloads (KB_UPDATE_BIN, prefix http://127.0.0.1:KB_UPDATE_PORT/downloads/).
# The "new release" is a small script padded past the 1 MiB minimum that records its
# start. Run as a package-installed copy (no APPIMAGE), "Install update" only opens the
# download page (a stand-in xdg-open records it). Run as an AppImage, a release whose
# hash does not match starts nothing and the program stays; the right one is started
# and the program ends with 0 about a second later.
. "$(dirname "$0")/keyring_session.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/cloud_server.sh"
. "$(dirname "$0")/main_window.sh"
export KB_BIN=$KB_UPDATE_BIN

start_cloud_server --port "$KB_UPDATE_PORT"
trap 'stop_cloud_server || true' EXIT

note "a release on the local service"
marker=$KB_E2E_WORK/new-release-started
installer=$KB_E2E_WORK/Kestrelbay_0.5.0_x86_64.AppImage
{
  printf '#!/bin/sh\necho "started $*" >"%s"\nexit 0\n' "$marker"
  head -c 1100000 /dev/zero | tr '\0' '#'
  echo
} >"$installer"
name=Kestrelbay_0.5.0_x86_64.AppImage
cloud_put_download "$name" "$installer"
good_hash=$(sha256sum "$installer" | cut -d' ' -f1)
release() {  # release SHA256
  cloud_release linux "{\"version\":\"0.5.0\",\"downloadUrl\":\"$KB_CLOUD_URL/downloads/$name\",\"sha256\":\"$1\",\"notes\":[\"Faster uploads\"]}"
}
release "$(printf '%064d' 0)"
running() { kill -0 "$KB_PID" 2>/dev/null; }
downloaded() {
  find "${TMPDIR:-/tmp}" "$XDG_RUNTIME_DIR" -maxdepth 2 -name "$name" -perm -u+x 2>/dev/null | head -n 1
}

mkdir -p "$KB_E2E_WORK/bin"
cat >"$KB_E2E_WORK/bin/xdg-open" <<STUB
#!/bin/sh
echo "\$*" >>"$KB_E2E_WORK/opened.log"
STUB
chmod +x "$KB_E2E_WORK/bin/xdg-open"
export PATH=$KB_E2E_WORK/bin:$PATH
touch "$KB_E2E_WORK/opened.log"

note "a copy that a package installed"
unset APPIMAGE
start_kestrelbay
connect_to_service "$KB_CLOUD_URL" "$KB_CLOUD_TOKEN" 1100 900
click_on navOverview
click_on checkUpdates
check "the update is announced" wait_until 10 face_has '"appStatus":"Update v0.5.0 ready"'
click_on installUpdate
check "it sends the user to the download page" \
  wait_until 10 face_has '"status":"Opened the download page: your system'"'"'s package manager updates Kestrelbay"'
check "the download page opens in the browser" wait_until 5 grep -qx "$KB_DOWNLOAD_PAGE_URL" "$KB_E2E_WORK/opened.log"
check "nothing was downloaded" test -z "$(downloaded)"
check "nothing was started" test ! -e "$marker"
check "the program keeps running" running
stop_kestrelbay

note "the same program as an AppImage"
export APPIMAGE=$KB_E2E_WORK/Kestrelbay_0.4.30_x86_64.AppImage
start_kestrelbay

note "look for updates"
check "the main window shows again" wait_until 10 is_visible Kestrelbay
xdotool windowsize --sync "$(main_window)" 1100 900
xdotool windowactivate --sync "$(main_window)"
sleep 0.3
click_on navOverview
click_on checkUpdates
check "the update is announced" wait_until 10 face_has '"appStatus":"Update v0.5.0 ready"'
check "the update panel shows" wait_until 5 face_has '"updatePanel":true'

note "a download whose hash does not match"
click_on installUpdate
check "it fails with the installer text" wait_until 20 face_has '"status":"Could not start update installer"'
check "nothing was started" test ! -e "$marker"
check "the program keeps running" running

note "the right release"
release "$(tr 'a-f' 'A-F' <<<"$good_hash")"  # the hash in capitals is the same hash
click_on checkUpdates
sleep 1
click_on installUpdate
ended() { ! running; }
check "the program ends" wait_until 20 ended
code=0
wait "$KB_PID" || code=$?
check "with exit code 0 ($code)" test "$code" = 0
check "the new release was started" wait_until 5 test -e "$marker"
started=$(downloaded)
check "the download is in place and executable ($started)" test -n "$started"
check "its bytes are the release's" cmp -s "$started" "$installer"
[ -n "$started" ] && rm -f "$started"

finish
