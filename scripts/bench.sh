#!/usr/bin/env bash
# Builds everything and runs every benchmark, printing their figures against the budgets.
# Figures are only comparable on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
npm run --silent build
build=${SHELL_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
for bench in bench/web/*.bench.ts; do
  echo "== $bench"
  npx tsx "$bench"
done
echo "== bench/shell/startup.bench.ts"
if [ -n "${DISPLAY:-}" ]; then
  SHELL_PROGRAM="$build/src/lib/velmoc-w" npx tsx bench/shell/startup.bench.ts
else
  SHELL_PROGRAM="$build/src/lib/velmoc-w" xvfb-run -a -s "-screen 0 1600x1200x24" \
    npx tsx bench/shell/startup.bench.ts
fi
for program in $(find "$build/bench" -type f -executable -name '*_bench' 2>/dev/null | sort); do
  echo "== $program"
  "$program"
done
