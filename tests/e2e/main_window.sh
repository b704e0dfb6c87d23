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

# connect_to_service URL TOKEN WIDTH HEIGHT: shows the main window at that size and
# saves the service's address and token through the Settings form.
connect_to_service() {
  check "the main window shows" wait_until 10 is_visible Kestrelbay
  xdotool windowsize --sync "$(main_window)" "$3" "$4"
  xdotool windowactivate --sync "$(main_window)"
  sleep 0.3
  click_on navSettings
  check "Settings is shown" wait_until 5 face_has '"section":"settings"'
  click_on apiUrl
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 10 "$1"
  click_on apiToken
  xdotool type --delay 10 "$2"
  xdotool key Return
  check "the settings are saved" wait_until 10 face_has '"status":"Settings saved'
}
