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

run_ctest() { # suite build-dir log
  ctest --test-dir "$2" --output-on-failure -j"$(nproc)" 2>&1 | tee "$3"
  local total bad
  total=$(grep -oE 'out of [0-9]+' "$3" | tail -1 | grep -oE '[0-9]+' || echo 0)
  bad=$(grep -oE '[0-9]+ tests failed' "$3" | tail -1 | grep -oE '^[0-9]+' || echo 0)
  count "$1" "$((total - bad))" "$bad"
}

vitest_counts() { # json file -> "passed failed"
  node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests,r.numFailedTests+(r.numRuntimeErrorTestSuites??0)+(r.success===false&&r.numFailedTests===0?1:0))' "$1" 2>/dev/null || echo "0 1"
}

# The names of what failed in a Vitest JSON report, one line each, so that the end of the log
# says what to look at (CI shows only the tail).
vitest_failures() { # json file
  node -e '
    const r = require(process.argv[1]);
    for (const f of r.testResults)
      for (const a of f.assertionResults)
        if (a.status === "failed")
          console.log(`${a.fullName}: ${(a.failureMessages ?? []).join(" ").split("\n")[0]}`);
    for (const f of r.testResults)
      if (f.status === "failed" && f.assertionResults.every((a) => a.status !== "failed"))
        console.log(`${f.name}: ${(f.message ?? "").split("\n")[0]}`);
    if (r.success === false && r.numFailedTests === 0) console.log("errors outside any test (see the log above)");
  ' "$1" 2>/dev/null || echo "no report"
}

vitest_suite() { # suite json file
  local p f
  read -r p f < <(vitest_counts "$2")
  count "$1" "$p" "$f"
  if (( f > 0 )); then
    while IFS= read -r line; do problems+=("$1: $line"); done < <(vitest_failures "$2")
  fi
}

# Front end: static checks, then unit and component tests.
check "typescript" npx tsc --noEmit -p tsconfig.json
check "eslint" npx eslint --max-warnings 0 .
check "prettier" npx prettier --check .
npx vitest run --reporter=default --reporter=json --outputFile="$out/vitest.json"
vitest_suite "front-end unit" "$out/vitest.json"

# Shell: clang-format, build (which builds and embeds the front end), then CTest.
mapfile -t cxx < <(git ls-files '*.cpp' '*.hpp')
if ((${#cxx[@]})); then check "clang-format" clang-format --dry-run --Werror "${cxx[@]}"; fi
build=${SHELL_BUILD_DIR:-$root/build}
if cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/cmake.log" 2>&1 &&
   cmake --build "$build" -j"$(nproc)" >>"$out/cmake.log" 2>&1; then
  run_ctest "shell unit" "$build" "$out/ctest.log"
else
  tail -50 "$out/cmake.log"
  count "shell build" 0 1
fi

# The shell's unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (any finding fails its test). A Debug build: it compiles quicker, and GCC's flow warnings, which
# the plain build keeps as errors, give false alarms in the instrumented standard library when
# optimising. Without the vptr check: the web engine's libraries are built without type
# information and release their shared pointers through the standard library's code that the
# instrumented test program defines, whose check then finds no valid vptr in the engine's objects.
sbuild=${SHELL_SANITIZE_BUILD_DIR:-$root/build-sanitize}
sanitize="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined"
sanitize+=" -fno-omit-frame-pointer"
if cmake -S . -B "$sbuild" -DCMAKE_BUILD_TYPE=Debug -DSHELL_BUILD_BENCHMARKS=OFF \
     -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
     >"$out/sanitize.log" 2>&1 &&
   cmake --build "$sbuild" -j"$(nproc)" >>"$out/sanitize.log" 2>&1; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_ctest "shell unit (sanitizers)" "$sbuild" "$out/ctest-sanitize.log"
else
  tail -50 "$out/sanitize.log"
  count "shell sanitizer build" 0 1
fi

# Every fuzz target for a short while; scripts/fuzz.sh SECONDS runs them for longer.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" 2>&1 | tee "$out/fuzz.log"
count "fuzz targets" "$(grep -cE '^fuzz [a-z0-9_]+: ok' "$out/fuzz.log")" \
  "$(grep -cE '^fuzz [a-z0-9_]+: CRASH|^fuzz: the targets did not build' "$out/fuzz.log")"

# Windows: the program and every C++ test cross-built with MinGW-w64, the tests run under Wine.
if SHELL_SKIP_SETUP=1 bash scripts/build-windows.sh >"$out/windows.log" 2>&1; then
  bash scripts/wine-tests.sh 2>&1 | tee "$out/wine.log"
  read -r p f < <(tail -1 "$out/wine.log" | sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p')
  count "windows unit (wine)" "${p:-0}" "${f:-1}"
else
  tail -50 "$out/windows.log"
  count "windows build" 0 1
fi

# End-to-end suites, each a Vitest project driving real browsers or the real program.
if compgen -G "tests/e2e/*.e2e.ts" >/dev/null; then
  npx vitest run --config tests/e2e/vitest.config.ts --reporter=default --reporter=json \
    --outputFile="$out/e2e.json"
  vitest_suite "end-to-end" "$out/e2e.json"
fi

for problem in "${problems[@]}"; do echo "problem: $problem"; done
echo "$passed passed, $failed failed"
(( failed == 0 && ${#problems[@]} == 0 ))
