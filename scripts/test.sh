#!/usr/bin/env bash
# Sets up, builds and runs every test headless. QUILLON_SANITIZE=1 builds the
# tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/.
# -j N (or QUILLON_JOBS=N) runs N jobs at a time, building and testing; the
# default is one per processor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLON_JOBS:-}
while [ $# -gt 0 ]; do
  case $1 in
    -j) [ $# -ge 2 ] || { echo "test.sh: -j needs a number" >&2; exit 2; }; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    *) echo "usage: test.sh [-j JOBS]" >&2; exit 2 ;;
  esac
done
jobs=${jobs:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: the number of jobs must be a whole number above 0, not '$jobs'" >&2
  exit 2
fi
export QUILLON_JOBS=$jobs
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
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --output-on-failure -j "$jobs" --timeout 600 | tee "$log" || status=$?
skipped=$(grep -c ' (Skipped)$' "$log" || true)
if [ "$skipped" -gt 0 ]; then
  echo "$skipped tests were skipped: a test skips itself when what it needs is missing, a" \
    "PostgreSQL server in QUILLON_TEST_SERVER (given only to the server.* and server: copies," \
    "which ran against the server this run started) or an X display; see docs/testing.md."
fi
exit $status
