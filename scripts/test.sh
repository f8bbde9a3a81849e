#!/usr/bin/env bash
# Sets everything up, builds both halves and runs every suite. The last line is the summary
# "N passed, N failed" over all suites; the exit status is non-zero when anything failed or a
# suite ran no test.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh || { echo "0 passed, 1 failed"; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
passed=0
failed=0
problems=()

count() { # suite passed failed
  passed=$((passed + $2))
  failed=$((failed + $3))
  echo "== $1: $2 passed, $3 failed"
  if (( $2 + $3 == 0 )); then problems+=("$1 ran no test"); fi
  if (( $3 > 0 )); then problems+=("$1 failed"); fi
}

check() { # name command...
  local name=$1; shift
  if "$@" >"$out/check.log" 2>&1; then count "check $name" 1 0
  else cat "$out/check.log"; count "check $name" 0 1; fi
}

vitest_counts() { # json file -> "passed failed"
  node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests,r.numFailedTests+(r.numRuntimeErrorTestSuites??0)+(r.success===false&&r.numFailedTests===0?1:0))' "$1" 2>/dev/null || echo "0 1"
}

# Front end: static checks, then unit and component tests.
check "typescript" npx tsc --noEmit -p tsconfig.json
check "eslint" npx eslint --max-warnings 0 .
check "prettier" npx prettier --check .
npx vitest run --reporter=default --reporter=json --outputFile="$out/vitest.json"
read -r p f < <(vitest_counts "$out/vitest.json")
count "front-end unit" "$p" "$f"

# Shell: clang-format, build (which builds and embeds the front end), then CTest.
mapfile -t cxx < <(git ls-files '*.cpp' '*.hpp')
if ((${#cxx[@]})); then check "clang-format" clang-format --dry-run --Werror "${cxx[@]}"; fi
build=${SHELL_BUILD_DIR:-$root/build}
if cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/cmake.log" 2>&1 &&
   cmake --build "$build" -j"$(nproc)" >>"$out/cmake.log" 2>&1; then
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" 2>&1 | tee "$out/ctest.log"
  total=$(grep -oE 'out of [0-9]+' "$out/ctest.log" | tail -1 | grep -oE '[0-9]+' || echo 0)
  bad=$(grep -oE '[0-9]+ tests failed' "$out/ctest.log" | tail -1 | grep -oE '^[0-9]+' || echo 0)
  count "shell unit" "$((total - bad))" "$bad"
else
  tail -50 "$out/cmake.log"
  count "shell build" 0 1
fi

# End-to-end suites, each a Vitest project driving real browsers or the real program.
if compgen -G "tests/e2e/*.e2e.ts" >/dev/null; then
  npx vitest run --config tests/e2e/vitest.config.ts --reporter=default --reporter=json \
    --outputFile="$out/e2e.json"
  read -r p f < <(vitest_counts "$out/e2e.json")
  count "end-to-end" "$p" "$f"
fi

for problem in "${problems[@]}"; do echo "problem: $problem"; done
echo "$passed passed, $failed failed"
(( failed == 0 && ${#problems[@]} == 0 ))
