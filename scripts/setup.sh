#!/usr/bin/env bash
# Installs the Debian packages the build needs. As root it installs what is
# missing; as any other user it prints the apt-get line and stops.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Quillon needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  echo "(or, as root, the same without sudo), then run this again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another program installing packages (an update tool, a second terminal)
# holds apt's lock: wait for it rather than fail with apt's own message.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
echo "Installing ${missing[*]}; if another program is installing packages, this waits" \
  "up to ten minutes for it to finish." >&2
apt-get "${wait_for_lock[@]}" update -qq
apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
