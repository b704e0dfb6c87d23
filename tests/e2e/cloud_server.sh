# shellcheck shell=bash
# Starts and stops tools/cloud-dev-server for end-to-end scripts and speaks its test
# control (curl). Source it after lib.sh; it needs KB_E2E_WORK. KB_CLOUD_SERVER names the
# binary; the server accepts the token KB_CLOUD_TOKEN.
KB_CLOUD_SERVER=${KB_CLOUD_SERVER:-$(dirname "${KB_BIN:-build/app/kestrelbay}")/../tools/cloud-dev-server}
KB_CLOUD_TOKEN=${KB_CLOUD_TOKEN:-e2e-token}
KB_CLOUD_LOG=$KB_E2E_WORK/cloud-server.log

# start_cloud_server [ARGS...]: a server on a fresh data folder. Sets KB_CLOUD_URL
# (http://127.0.0.1:PORT), KB_CLOUD_ADMIN_TOKEN (what test control asks for),
# KB_CLOUD_PID and KB_CLOUD_DATA.
start_cloud_server() {
  KB_CLOUD_DATA=$(mktemp -d "$KB_E2E_WORK/cloud.XXXXXX")
  _cloud_launch "$@"
}

# restart_cloud_server: stops it and starts it again on the same folder and port.
restart_cloud_server() {
  local port=${KB_CLOUD_URL##*:}
  stop_cloud_server || true
  _cloud_launch --port "$port"
}

# stop_cloud_server: SIGTERM, then waits; returns the server's exit code.
stop_cloud_server() {
  [ -n "${KB_CLOUD_PID:-}" ] || return 0
  local pid=$KB_CLOUD_PID code=0
  KB_CLOUD_PID=
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || code=$?
  return "$code"
}

# cloud_admin METHOD PATH [JSON]: a test-control call (PATH below /admin/); prints the
# answer and fails on an error status.
cloud_admin() {
  local method=$1 path=$2
  if [ $# -ge 3 ]; then
    curl -sS --fail-with-body -X "$method" -H "Authorization: Bearer $KB_CLOUD_ADMIN_TOKEN" \
      -H 'Content-Type: application/json' --data-binary "$3" "$KB_CLOUD_URL/admin/$path"
  else
    curl -sS --fail-with-body -X "$method" -H "Authorization: Bearer $KB_CLOUD_ADMIN_TOKEN" \
      "$KB_CLOUD_URL/admin/$path"
  fi
}
# cloud_put_download NAME FILE: serves FILE at /downloads/NAME.
cloud_put_download() {
  curl -sS --fail-with-body -X PUT -H "Authorization: Bearer $KB_CLOUD_ADMIN_TOKEN" \
    -H 'Content-Type: application/octet-stream' --data-binary "@$2" \
    "$KB_CLOUD_URL/admin/downloads/$1" >/dev/null
}
cloud_fault() { cloud_admin PUT "faults/$1" "$2" >/dev/null; }  # cloud_fault ROUTE JSON
cloud_clear_faults() { cloud_admin DELETE faults >/dev/null; }
cloud_release() { cloud_admin PUT "releases/$1" "$2" >/dev/null; }  # cloud_release CHANNEL JSON
cloud_uploads() { cloud_admin GET uploads; }                        # {"uploads":[...]}
cloud_events() { cloud_admin GET "events${1:+?kind=$1}"; }          # {"events":[...]}
cloud_upload_count() { cloud_uploads | jq '.uploads | length'; }

_cloud_launch() {
  local url_file=$KB_CLOUD_DATA.url
  rm -f "$url_file"
  "$KB_CLOUD_SERVER" --data "$KB_CLOUD_DATA" --token "$KB_CLOUD_TOKEN" "$@" \
    >"$url_file" 2>>"$KB_CLOUD_LOG" </dev/null &
  KB_CLOUD_PID=$!
  for _ in $(seq 100); do
    if [ "$(wc -l <"$url_file")" -ge 2 ]; then
      KB_CLOUD_URL=$(head -n 1 "$url_file")
      KB_CLOUD_ADMIN_TOKEN=$(sed -n 2p "$url_file")
      return 0
    fi
    if ! kill -0 "$KB_CLOUD_PID" 2>/dev/null; then
      echo "cloud-dev-server ended early"; cat "$KB_CLOUD_LOG"; KB_CLOUD_PID=; return 1
    fi
    sleep 0.1
  done
  echo "cloud-dev-server did not print its address"; return 1
}
