# shellcheck shell=bash disable=SC2154  # root is set by the script that sources this file
# The build tree that scripts/run and scripts/package build in; sourced by both after
# `root` is set to the checkout (physical path).
# KB_BUILD_DIR when set; otherwise a tree already configured for this checkout (build-test
# from scripts/test, or build), the one with the newer program; build/ is made only when
# there is neither, without the tests and benchmarks.

# A tree whose CMake cache names this checkout as its source.
kb_configured_here() {
  local source
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null) || return 1
  [ -n "$source" ] && [ "$(cd "$source" 2>/dev/null && pwd -P)" = "$root" ]
}

# Sets `build` and configures it when it is new; says which tree it is.
kb_use_build_tree() {
  local candidate
  if [ -n "${KB_BUILD_DIR:-}" ]; then
    build=$KB_BUILD_DIR
  else
    build=
    for candidate in "$root/build-test" "$root/build"; do
      kb_configured_here "$candidate" || continue
      if [ -z "$build" ] || [ "$candidate/app/kestrelbay" -nt "$build/app/kestrelbay" ]; then
        build=$candidate
      fi
    done
    build=${build:-$root/build}
  fi
  if kb_configured_here "$build"; then
    echo "building in $build (an existing tree; KB_BUILD_DIR=DIR picks another)"
  else
    echo "configuring a new build tree in $build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKB_BUILD_TESTS=OFF \
      -DKB_BUILD_BENCH=OFF >/dev/null
  fi
}
