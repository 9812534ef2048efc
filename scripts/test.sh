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
junit=$(mktemp)
trap 'rm -f "$junit"' EXIT
status=0
ctest --output-on-failure -j "$jobs" --timeout 600 --output-junit "$junit" || status=$?
# Each skipped test says why (its first line after "Skipped"): counted by reason.
python3 - "$junit" <<'PY'
import collections, re, sys, xml.etree.ElementTree as ET
reasons = collections.Counter()
for case in ET.parse(sys.argv[1]).iter("testcase"):
    if case.get("status") != "notrun" or case.find("skipped") is None:
        continue
    out = case.findtext("system-out") or ""
    m = re.search(r": Skipped\n(.+)", out) or re.search(r"^SKIPPED: (.+)", out, re.M)
    reasons[m.group(1).strip() if m else "no reason given"] += 1
if reasons:
    print(f"{sum(reasons.values())} tests skipped themselves (see docs/testing.md):")
    for why, n in reasons.most_common():
        print(f"  {n:3}  {why}")
PY
exit $status
