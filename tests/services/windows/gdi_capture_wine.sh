#!/usr/bin/env bash
# Paints the root window of the Wine session's Xvfb with random pixels, dumps what the
# X server holds there, and runs the GDI capture test against that dump:
#   gdi_capture_wine.sh SESSION_DIR test.exe [args...]
set -u
session=${1:?usage: gdi_capture_wine.sh SESSION_DIR test.exe [args...]}
shift
# shellcheck disable=SC1091
. "$session/env"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size=$(xdpyinfo | awk '/dimensions:/ { print $2; exit }')
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "cannot read the screen size of $DISPLAY" >&2; exit 1; }
convert -seed 7 -size "$size" xc: +noise Random -depth 8 "PNG24:$work/noise.png" || exit 1
# display sets the root background and returns; its exit code says nothing.
display -window root "$work/noise.png"
import -window root -depth 8 "rgb:$work/root.rgb" || exit 1

export KB_ROOT_PIXELS KB_ROOT_SIZE=$size
KB_ROOT_PIXELS=$(winepath -w "$work/root.rgb" 2>/dev/null)
wine "$@" </dev/null
