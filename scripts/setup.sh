#!/usr/bin/env bash
# Installs what the project needs: Debian packages (only those missing) and the npm packages
# pinned in package-lock.json. Quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Windows build compiles some libraries from Debian's own source packages (apt-get source),
# which needs source entries for the same archive the binary packages come from.
add_source_entries() {
  local list=/etc/apt/sources.list.d/velmoc-deb-src.sources
  [ -f "$list" ] && return 1
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ && return 1
  local entries
  # deb822 files: each stanza of plain binary entries of the Debian archive, as a source stanza.
  entries=$(awk -v RS= -v ORS='\n\n' '/(^|\n)Types: deb(\n|$)/ && /debian\.org/' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | sed 's/^Types: deb$/Types: deb-src/')
  # One-line lists: "deb URI suite components" as "deb-src ...", written as a deb822 stanza.
  entries+=$(grep -hsE '^deb\s+(\[[^]]*\]\s+)?\S*debian\.org' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.list | awk '{
      sub(/\[[^]]*\][ \t]*/, "")
      printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $2, $3
      for (i = 4; i <= NF; i++) printf " %s", $i
      printf "\n\n" }')
  [ -n "$entries" ] || return 1
  echo "setup: adding source entries for apt-get source ($list)"
  printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$list" >/dev/null
}

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' scripts/apt-packages.txt)
missing=()
for pkg in "${wanted[@]}"; do
  # nodejs/npm may come from outside Debian; a working command is enough.
  case "$pkg" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if add_source_entries; then
  "${sudo_cmd[@]}" apt-get update -qq
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
