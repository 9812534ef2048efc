#!/usr/bin/env bash
# Runs the tests matching TEST_REGEX (a CTest -R expression) in COPIES copies
# at once, each copy REPEATS times one after another, in the sanitizer build,
# and prints how many runs failed: a test that fails one run in a few under
# load shows it here.
#
#   stress.sh TEST_REGEX [COPIES] [REPEATS]     (defaults: 8 copies, 25 repeats)
#
# The sanitizer build is build-asan/ (or $QUILLON_BUILD_DIR); it is built first
# (QUILLON_TARGETS and QUILLON_JOBS as for build.sh) unless QUILLON_NO_BUILD=1.
# Tests on the PostgreSQL server (server.* and server:*) share one throwaway
# server, the build tree's own (its fixture tests ServerStart and ServerStop),
# started before the copies and stopped after them. The output of every failed
# run is kept in a folder of its own under build-asan/stress/; exit 1 when
# any run failed. Leave the build tree alone meanwhile: every CTest run lists
# the tests of every test program, and one being linked fails all the runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: stress.sh TEST_REGEX [COPIES] [REPEATS]" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 3 ] && [ -n "$1" ] || usage
regex=$1
copies=${2:-8}
repeats=${3:-25}
for n in "$copies" "$repeats"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || {
    echo "stress.sh: copies and repeats are whole numbers above 0, not '$n'" >&2
    exit 2
  }
done

export QUILLON_BUILD_DIR=${QUILLON_BUILD_DIR:-$root/build-asan}
build=$QUILLON_BUILD_DIR
if [ "${QUILLON_NO_BUILD:-0}" != 1 ]; then
  "$root/scripts/build.sh" -DQUILLON_SANITIZE=ON
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$build"

# The server's fixture tests are never among the copies: it is started once.
select=(-R "$regex" -E '^Server(Start|Stop)$' -FA '.*')
names=$(ctest -N "${select[@]}" 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || {
  echo "stress.sh: no test in $build matches '$regex'" >&2
  exit 2
}
count=$(wc -l <<<"$names")
server=0
grep -q '^server[.:]' <<<"$names" && server=1

mkdir -p "$build/stress"
logs=$(mktemp -d "$build/stress/$(date +%Y%m%d-%H%M%S)-XXXX")
stop_server() {
  ctest -R '^ServerStop$' >"$logs/server-stop.log" 2>&1 ||
    echo "stress.sh: the test server did not stop; see $logs/server-stop.log" >&2
}
if [ $server = 1 ]; then
  ctest -R '^ServerStart$' >"$logs/server-start.log" 2>&1 || {
    echo "stress.sh: the test server did not start; see $logs/server-start.log" >&2
    exit 1
  }
  trap stop_server EXIT
fi

echo "stress.sh: $count test(s) matching '$regex', $copies copies x $repeats repeats"
# One copy: its runs one after another, each run every matching test; a run
# fails when CTest does, and counts apart when a test skipped itself (it
# proves nothing).
copy() {
  local c=$1 r status log
  for ((r = 1; r <= repeats; r++)); do
    log=$logs/copy$c-run$r.log
    status=0
    ctest "${select[@]}" --output-on-failure --timeout 600 >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
      echo fail >>"$logs/copy$c.results"
    elif grep -q -e ' (Skipped)$' -e 'Not Run' "$log"; then
      echo skip >>"$logs/copy$c.results"
    else
      echo pass >>"$logs/copy$c.results"
      rm -f "$log"
    fi
  done
}
started=$(date +%s)
pids=()
for ((c = 1; c <= copies; c++)); do
  copy "$c" &
  pids+=($!)
done
for p in "${pids[@]}"; do
  wait "$p"
done
elapsed=$(($(date +%s) - started))

runs=$((copies * repeats))
failed=$(cat "$logs"/copy*.results | grep -c '^fail$' || true)
skipped=$(cat "$logs"/copy*.results | grep -c '^skip$' || true)
echo "stress.sh: $failed of $runs runs failed, $skipped skipped ($copies copies x $repeats" \
  "repeats, ${elapsed}s)"
if [ "$failed" -gt 0 ] || [ "$skipped" -gt 0 ]; then
  echo "stress.sh: their output: $logs/copy*-run*.log"
fi
[ "$failed" -eq 0 ] && [ "$skipped" -eq 0 ]
