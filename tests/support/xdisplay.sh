#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb) and returns its exit
# status. Xvfb chooses a free display number itself and writes it once it
# accepts connections (-displayfd), so copies started at once never pick the
# same number, and nothing waits a fixed time for the server to come up.
#
#   xdisplay.sh COMMAND [ARG...]
set -euo pipefail
[ $# -ge 1 ] || {
  echo "usage: xdisplay.sh COMMAND [ARG...]" >&2
  exit 2
}
dir=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
# -noreset: by default the server starts over whenever its last client
# leaves (the test program's own probe of the display), and a connection made
# in that moment is refused.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# The number comes when the server is ready; end of file when it failed.
number=
read -r number <"$dir/display" || true
if ! [[ $number =~ ^[0-9]+$ ]]; then
  echo "xdisplay.sh: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
status=0
DISPLAY=:$number "$@" || status=$?
exit $status
