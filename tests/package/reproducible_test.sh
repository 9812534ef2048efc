#!/bin/bash
# The package built twice, from one source in two build folders of different
# paths, is the same byte for byte.
# Usage: reproducible_test.sh SOURCE_DIR [JOBS]
set -euo pipefail

source=$(cd "$1" && pwd)
jobs=${2:-${QUILLON_JOBS:-$(nproc)}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
for tree in one second-tree; do
    build=$work/$tree/build-package
    cmake -S "$source" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF >"$work/$tree.log" 2>&1 ||
        { cat "$work/$tree.log" >&2; fail "configure $tree"; }
    cmake --build "$build" -j "$jobs" --target package >>"$work/$tree.log" 2>&1 ||
        { tail -50 "$work/$tree.log" >&2; fail "build $tree"; }
done
one=("$work"/one/build-package/quillon_*.deb)
two=("$work"/second-tree/build-package/quillon_*.deb)
if ! cmp "${one[0]}" "${two[0]}"; then
    # Which files differ, to say where to look.
    mkdir "$work/x1" "$work/x2"
    dpkg-deb -R "${one[0]}" "$work/x1"
    dpkg-deb -R "${two[0]}" "$work/x2"
    diff -rq "$work/x1" "$work/x2" >&2 || true
    fail "two builds of one source gave different packages"
fi
echo "reproducible: $(basename "${one[0]}") $(sha256sum <"${one[0]}" | cut -c1-16)"
