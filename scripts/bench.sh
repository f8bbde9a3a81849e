#!/usr/bin/env bash
# Builds everything and runs every benchmark, printing their figures against the budgets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
npm run --silent build
for bench in bench/web/*.bench.ts; do
  echo "== $bench"
  npx tsx "$bench"
done
build=${SHELL_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
for program in $(find "$build/bench" -type f -executable -name '*_bench' 2>/dev/null | sort); do
  echo "== $program"
  "$program"
done
