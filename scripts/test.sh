#!/usr/bin/env bash
# Sets up, builds and runs every test headless. QUILLON_SANITIZE=1 builds the
# tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
extra=()
if [ "${QUILLON_SANITIZE:-0}" = 1 ]; then
  export QUILLON_BUILD_DIR=${QUILLON_BUILD_DIR:-$root/build-asan}
  extra+=(-DQUILLON_SANITIZE=ON)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
build=${QUILLON_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" "${extra[@]}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
