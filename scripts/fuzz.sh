#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# FUZZ_SECONDS (default 30) seconds. Crashes are left as files in build-fuzz/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq clang libclang-rt-dev; else echo "clang++ is needed: sudo apt-get install -y clang libclang-rt-dev" >&2; exit 1; fi
fi
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_FUZZ=ON -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF >/dev/null
targets=$(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
cmake --build "$build" -j "$(nproc)" --target $targets
export ASAN_OPTIONS=detect_leaks=0
for t in $targets; do
  echo "== $t"
  (cd "$build" && "./fuzz/$t" -max_total_time="${FUZZ_SECONDS:-30}" -max_len=4096 -print_final_stats=1 2>&1 | tail -n 3)
done
