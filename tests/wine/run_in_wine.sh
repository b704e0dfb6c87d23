#!/usr/bin/env bash
# Runs a Windows program in the Wine session that wine_session.sh started:
#   run_in_wine.sh SESSION_DIR program.exe [args...]
# The program's exit code is this script's. It is the build's cross-compiling
# emulator, so every add_test of a Windows executable comes through here.
set -u
session=${1:?usage: run_in_wine.sh SESSION_DIR program.exe [args...]}
shift
if [[ ! -s $session/env ]]; then
    echo "no Wine session in $session (its ctest fixture starts one: wine_session_start)" >&2
    exit 1
fi
# shellcheck disable=SC1091
. "$session/env"
exec wine "$@" </dev/null
