#!/usr/bin/env bash
# Builds quillon_screenshots and takes the pictures of a first run, then those
# of the main working screens on the demo data set, under a virtual X display
# into docs/screenshots/ (or the folder given).
# Needs xvfb-run (package xvfb). Builds into build/ (or $QUILLON_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLON_BUILD_DIR:-$root/build}
out=${1:-$root/docs/screenshots}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quillon_screenshots
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/quillon_screenshots" "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/quillon_screenshots" --demo "$out"
