#!/usr/bin/env bash
# The e2e helper for cloud-dev-server: start, an upload with curl, test control, a restart
# that keeps uploads and address, and a clean stop.
set -euo pipefail
KB_E2E_WORK=$(mktemp -d /tmp/kb-cloud-sh.XXXXXX)
trap 'stop_cloud_server || true; rm -rf "$KB_E2E_WORK"' EXIT
. "$(dirname "$0")/../../e2e/cloud_server.sh"
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

start_cloud_server
check "prints a 127.0.0.1 address" grep -Eq '^http://127\.0\.0\.1:[0-9]+$' <<<"$KB_CLOUD_URL"
check "prints an admin token" grep -Eq '^[0-9a-f]{32}$' <<<"$KB_CLOUD_ADMIN_TOKEN"
without_token() {
  test "$(curl -s -o /dev/null -w '%{http_code}' "$KB_CLOUD_URL/admin/uploads")" = 401
}
check "test control refuses a call without the admin token" without_token

convert -size 64x48 xc:red "$KB_E2E_WORK/shot.png"
answer=$(curl -sS -H "Authorization: Bearer $KB_CLOUD_TOKEN" -F title=Hello \
  -F "screenshot=@$KB_E2E_WORK/shot.png;type=image/png" "$KB_CLOUD_URL/api/screenshots/upload-and-share")
link=$(jq -r .shareLink.url <<<"$answer")
check "the upload answers a share link" grep -q "^$KB_CLOUD_URL/s/" <<<"$link"
check "the share link serves the file" cmp -s <(curl -sS "$link") "$KB_E2E_WORK/shot.png"
check "the upload is listed" test "$(cloud_upload_count)" = 1

cloud_fault history '{"status":503,"body":"Down for maintenance"}'
body=$(curl -sS -H "Authorization: Bearer $KB_CLOUD_TOKEN" "$KB_CLOUD_URL/api/screenshots/desktop-history")
check "a fault answers its body" test "$body" = "Down for maintenance"
refused() { ! cloud_admin PUT faults/nowhere '{"status":500}' >/dev/null 2>&1; }
check "a refused control call fails" refused
cloud_clear_faults

url=$KB_CLOUD_URL
restart_cloud_server
check "a restart keeps the address" test "$KB_CLOUD_URL" = "$url"
check "a restart keeps the uploads" test "$(cloud_upload_count)" = 1

check "the server ends cleanly" stop_cloud_server
[ "$failures" -eq 0 ]
