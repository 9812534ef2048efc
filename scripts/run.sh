#!/usr/bin/env bash
# Sets up, builds and starts Quillon. Arguments are passed to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
QUILLON_TARGETS="quillon quillon-admin" "$root/scripts/build.sh"
exe=${QUILLON_BUILD_DIR:-$root/build}/app/quillon
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY is not set). Start Quillon on a desktop, or under a" >&2
  echo "virtual display with:  xvfb-run -a $exe" >&2
  exit 2
fi
exec "$exe" "$@"
