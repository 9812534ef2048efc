#!/usr/bin/env bash
# Configures and builds into build/ (or $QUILLON_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLON_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
# QUILLON_TARGETS limits the build to the named targets.
# QUILLON_JOBS limits the parallel jobs (one per processor when unset).
cmake --build "$build" -j "${QUILLON_JOBS:-$(nproc)}" ${QUILLON_TARGETS:+--target $QUILLON_TARGETS}
