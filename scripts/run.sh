#!/usr/bin/env bash
# Sets up, builds and starts Quillon. Arguments are passed to the program.
# --demo (first): starts it on a temporary workstation whose data-set list
# holds only a demo data set (a small firm's year of work), removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi
"$root/scripts/setup.sh"
QUILLON_TARGETS="quillon quillon-admin" "$root/scripts/build.sh"
build=${QUILLON_BUILD_DIR:-$root/build}
exe=$build/app/quillon
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  again=(bash "$root/scripts/run.sh")
  [ "$demo" = 1 ] && again+=(--demo)
  echo "No display found (DISPLAY is not set). Start Quillon on a desktop, or under a" >&2
  echo "virtual display with:  xvfb-run -a ${again[*]}${*:+ $*}" >&2
  exit 2
fi
if [ "$demo" = 0 ]; then
  exec "$exe" "$@"
fi
# The workstation: root folder (list, temporary folder) and program folder.
work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-demo.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/root" "$work/home"
export QUILLON_ROOT=$work/root QUILLON_HOME=$work/home
# A line a month while it is made; its list opens with the demo's row current.
"$build/admin/quillon-admin" demo "$work/data/DEMO" --list "$work/root/\$WorkStation" \
  | tail -n 2
"$exe" "$@"
