#!/usr/bin/env bash
# Builds everything and runs every benchmark, printing their figures against the budgets.
# Figures are only comparable on a quiet machine. Every benchmark prints one line per budget,
# "budget NAME: FIGURE (goal GOAL) met" or "… missed"; the output ends with those lines again
# (the last of each name) and "N budgets met, N missed".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
npm run --silent build
build=${SHELL_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
export SHELL_PROGRAM="$build/src/lib/velmoc-w"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# A benchmark that fails is reported and the others still run; its budgets count as missed.
failures=()
run() { # name command...
  local name=$1
  shift
  echo "== $name"
  if ! "$@" 2>&1 | tee -a "$out/all.log"; then
    failures+=("$name")
    echo "budget $name, run to its end: failed (goal finished) missed" | tee -a "$out/all.log"
  fi
}

for bench in bench/web/*.bench.ts; do
  run "$bench" npx tsx "$bench"
done
if [ -n "${DISPLAY:-}" ]; then
  run bench/shell/startup.bench.ts npx tsx bench/shell/startup.bench.ts
else
  run bench/shell/startup.bench.ts xvfb-run -a -s "-screen 0 1600x1200x24" \
    npx tsx bench/shell/startup.bench.ts
fi
n=0
for program in $(find "$build/bench" -type f -executable -name '*_bench' 2>/dev/null | sort); do
  # Google Benchmark programs also write their results as JSON, turned into budget lines below.
  if readelf -d "$program" 2>/dev/null | grep -q libbenchmark; then
    n=$((n + 1))
    run "$program" "$program" --benchmark_out="$out/gbench-$n.json" --benchmark_out_format=json
  else
    run "$program" "$program"
  fi
done
if compgen -G "$out/gbench-*.json" >/dev/null; then
  run "Google Benchmark budgets" npx tsx bench/gbench-budgets.ts "$out"/gbench-*.json
fi

echo
echo "== budgets"
# The last line of each budget name counts (a benchmark may print a figure more than once).
grep -a '^budget ' "$out/all.log" | tac | awk -F': ' '!seen[$1]++' | tac >"$out/budgets"
cat "$out/budgets"
met=$(grep -c ') met$' "$out/budgets" || true)
missed=$(grep -c ') missed$' "$out/budgets" || true)
echo "$met budgets met, $missed missed"
