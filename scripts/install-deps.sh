#!/usr/bin/env bash
# Installs what this project needs on a Debian machine and is not there yet.
# Usage: scripts/install-deps.sh [area ...]   (areas: scripts/deps/<area>.sh; default: all)
# Each area script prints the Debian packages it needs, one per line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
areas=("$@")
if [ ${#areas[@]} -eq 0 ]; then
  for f in "$here"/deps/*.sh; do areas+=("$(basename "$f" .sh)"); done
fi
want=()
for a in "${areas[@]}"; do
  while read -r pkg; do
    [ -n "$pkg" ] && want+=("$pkg")
  done < <(bash "$here/deps/$a.sh")
done
missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
