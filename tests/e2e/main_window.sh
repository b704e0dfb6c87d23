# shellcheck shell=bash
# Helpers for the scripts that drive the main window; sourced after lib.sh.
face() { ctl main --state mainFace; }
face_has() { face | grep -qF -- "$1"; }
main_window() { visible_window Kestrelbay; }
# Clicks the middle of a control the face names in its state.
click_on() {
  local x y w h
  read -r x y w h < <(face | jq -r ".result.widgets.$1 | @tsv")
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}

# type_into WIDGET TEXT EXPECTED: replaces the field's text by typing, once more if the
# face's state does not show EXPECTED afterwards (keys can go astray on a loaded machine).
type_into() {
  for _ in 1 2; do
    click_on "$1"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 10 "$2"
    wait_until 3 face_has "$3" && return 0
  done
  return 1
}

# connect_to_service URL TOKEN WIDTH HEIGHT: shows the main window at that size and
# saves the service's address and token through the Settings form.
connect_to_service() {
  check "the main window shows" wait_until 10 is_visible Kestrelbay
  xdotool windowsize --sync "$(main_window)" "$3" "$4"
  xdotool windowactivate --sync "$(main_window)"
  sleep 0.3
  click_on navSettings
  check "Settings is shown" wait_until 5 face_has '"section":"settings"'
  check "the address is typed" type_into apiUrl "$1" "\"apiUrl\":\"$1\""
  check "the token is typed" type_into apiToken "$2" '"tokenTyped":true'
  xdotool key Return
  check "the settings are saved" wait_until 20 face_has '"status":"Settings saved'
}
