#!/usr/bin/env bash
# The whole self-update against the local service, with a program built to trust the
# service's downloads (KB_UPDATE_BIN, prefix http://127.0.0.1:KB_UPDATE_PORT/downloads/).
# The "new release" is a small script padded past the 1 MiB minimum that records its
# start. A release whose hash does not match starts nothing and the program stays; the
# right one is started and the program ends with 0 about a second later.
. "$(dirname "$0")/keyring_session.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/cloud_server.sh"
. "$(dirname "$0")/main_window.sh"
KB_BIN=$KB_UPDATE_BIN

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

start_kestrelbay
running() { kill -0 "$KB_PID" 2>/dev/null; }

note "connect to the local service and look for updates"
connect_to_service "$KB_CLOUD_URL" "$KB_CLOUD_TOKEN" 1100 900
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
started=$(find "${TMPDIR:-/tmp}" "$XDG_RUNTIME_DIR" -maxdepth 2 -name "$name" -perm -u+x 2>/dev/null | head -n 1)
check "the download is in place and executable ($started)" test -n "$started"
check "its bytes are the release's" cmp -s "$started" "$installer"
[ -n "$started" ] && rm -f "$started"

finish
