#!/usr/bin/env bash
# The global shortcuts and the capture key hook each give one capture request per press.
. "$(dirname "$0")/lib.sh"

# An xclip stand-in that takes 1.5 s: copy_text_to_clipboard then holds the main thread.
mkdir -p "$KB_E2E_WORK/bin"
printf '#!/bin/sh\ncat >/dev/null\nsleep 1.5\n' >"$KB_E2E_WORK/bin/xclip"
chmod +x "$KB_E2E_WORK/bin/xclip"
export PATH=$KB_E2E_WORK/bin:$PATH

free_print_key
start_kestrelbay --startup
"$KB_CTL" --socket "$KB_SOCKET" --events >"$KB_E2E_WORK/events.log" &
events_pid=$!
sleep 0.5

captures() { grep -c '"event":"kestrelbay://capture-shortcut"' "$KB_E2E_WORK/events.log" || true; }
has_captures() { [ "$(captures)" -ge "$1" ]; }
# Presses one combination and expects exactly one more capture request; the pause
# before the next press keeps it out of the 350 ms debounce window.
expect_one_capture() {
  local keys=$1 before
  before=$(captures)
  xdotool key "$keys"
  check "$keys gives a capture request" wait_until 5 has_captures $((before + 1))
  sleep 0.6
  check "$keys gives exactly one (got $(( $(captures) - before )))" test "$(captures)" = $((before + 1))
}

expect_one_capture Print
expect_one_capture ctrl+shift+KP_5
expect_one_capture ctrl+shift+5
expect_one_capture alt+shift+d
expect_one_capture ctrl+alt+shift+KP_5

note "a key held down is one press until it is released"
# X's auto-repeat sets in after 660 ms, well beyond the debounce.
for keys in Print alt+shift+d ctrl+shift+KP_5; do
  before=$(captures)
  xdotool keydown "$keys"
  sleep 2
  xdotool keyup "$keys"
  sleep 0.6
  check "holding $keys for 2 s gives one request (got $(( $(captures) - before )))" \
    test "$(captures)" = $((before + 1))
done

note "one press while a command holds the main thread counts once"
busy() {  # a copy that takes 1.5 s; the key then waits in the queue of the main thread
  ctl main copy_text_to_clipboard '{"value":"x"}' >/dev/null &
  busy_pid=$!
  sleep 0.3
}
for keys in Print ctrl+shift+KP_5; do
  before=$(captures)
  busy
  xdotool key "$keys"
  wait "$busy_pid"
  sleep 0.8
  check "$keys during a slow command gives one request (got $(( $(captures) - before )))" \
    test "$(captures)" = $((before + 1))
done
before=$(captures)
busy
xdotool key ctrl+shift+5
sleep 0.5
xdotool key ctrl+shift+5
wait "$busy_pid"
sleep 0.8
check "two presses 500 ms apart during a slow command give two (got $(( $(captures) - before )))" \
  test "$(captures)" = $((before + 2))

note "keys outside the table start nothing"
before=$(captures)
xdotool key shift+Print ctrl+5 alt+d KP_5
sleep 0.8
check "no capture request" test "$(captures)" = "$before"

check "every shortcut and the hook were installed" test "$(grep -c 'could not' "$KB_LOG")" = 0
kill "$events_pid"
stop_kestrelbay

# Xvfb drops XTEST together with RECORD, so no keys can be sent there.
note "an X server without RECORD: the hook is reported missing and the program runs on"
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 800x600x24 -nolisten tcp -extension RECORD >/dev/null 2>&1 &
norecord=$!
read -r -t 10 -u "$fd" number
export DISPLAY=:$number
: >"$KB_LOG"
start_kestrelbay --startup
check "one line on standard error" \
  test "$(grep -cx 'Kestrelbay could not install the X11 capture keyboard hook' "$KB_LOG")" = 1
check "the shortcuts are registered all the same" test "$(grep -c 'could not register' "$KB_LOG")" = 0
check "the program is still running" kill -0 "$KB_PID"
stop_kestrelbay
kill "$norecord"
finish
