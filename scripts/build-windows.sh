#!/usr/bin/env bash
# Builds the program and every C++ test for Windows x86-64 with MinGW-w64 into build-windows/:
# the program is build-windows/velmoc-w.exe, with the front end embedded as on Linux. The
# libraries Debian ships only for Linux come from scripts/mingw-libs.sh's cache; the embed tool
# runs on this machine, so it is built natively first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${SHELL_WINDOWS_BUILD_DIR:-$root/build-windows}
jobs=${VELMOC_JOBS:-4}

[ "${SHELL_SKIP_SETUP:-}" = 1 ] || bash scripts/setup.sh
mapfile -t prefixes < <(bash scripts/mingw-libs.sh)
((${#prefixes[@]})) || { echo "build-windows: no libraries for Windows" >&2; exit 1; }

embed=$build/host/embed
mkdir -p "$build/host"
if [ ! -x "$embed" ] || [ -n "$(find tools/embed -name '*.[ch]pp' -newer "$embed")" ]; then
  echo "build-windows: building the embed tool for this machine"
  read -r -a embed_flags < <(pkg-config --cflags --libs libbrotlienc libsodium)
  g++ -std=c++23 -O2 -Itools/embed tools/embed/embed.cpp tools/embed/inline_script.cpp \
    tools/embed/main.cpp "${embed_flags[@]}" -o "$embed"
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DSHELL_BUILD_BENCHMARKS=OFF \
  -DSHELL_MINGW_PREFIXES="$(IFS=';' && echo "${prefixes[*]}")" -DSHELL_HOST_EMBED="$embed"
cmake --build "$build" -j"$jobs"
