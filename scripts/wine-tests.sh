#!/usr/bin/env bash
# Runs every test program of the Windows build (scripts/build-windows.sh) under Wine, on a
# private X server, and prints per program and in total how many test cases passed and failed.
# The last line is "N passed, N failed"; the exit status is non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${SHELL_WINDOWS_BUILD_DIR:-$(pwd)/build-windows}
jobs=${VELMOC_JOBS:-4}
[ -f "$build/CTestTestfile.cmake" ] || { echo "wine-tests: build first: bash scripts/build-windows.sh"; exit 1; }

export WINEPREFIX=${SHELL_WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
# No .NET or browser engine installer at the prefix's first start, no debugger on a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win64
# The update tests sign with the reference minisign tool, reached through the build's stand-in
# minisign.exe (tests/windows/minisign_bridge.cpp).
export WINEPATH="Z:${build//\//\\}\\tests\\windows"

reports=$(mktemp -d)
display_file=$(mktemp)
xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 # Wine's server goes before the X server it talks to
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$reports" "$display_file"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "wine-tests: Xvfb did not start"; echo "0 passed, 1 failed"; exit 1; }
export DISPLAY=:$(head -1 "$display_file")

if [ ! -f "$WINEPREFIX/.velmoc-ready" ]; then
  echo "wine-tests: making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  # Windows placed by Wine itself, so no test waits on a window manager that is not there.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.velmoc-ready"
fi

# Wine's server and the processes it starts (services, device hosts, the desktop's explorer)
# keep the standard error of the program that started them. Started by a test program, they
# would keep ctest's output pipe of that program open until the last test of the run ends, and
# ctest would time the program out although its cases had long finished. So they start here, on
# a standard error of their own, and stay until the cleanup ends them: the server persists, and
# the desktop, which the first program with a window would start, runs from the start.
wineserver -p >/dev/null 2>&1
wineboot >/dev/null 2>&1
wine explorer /desktop </dev/null >/dev/null 2>&1 &

# Each program writes its cases into a report of its own (GoogleTest's XML); a program that
# crashed before writing one counts as one failed case. Wine's drive Z: is the root folder.
GTEST_OUTPUT="xml:Z:${reports//\//\\}\\" ctest --test-dir "$build" --output-on-failure -j"$jobs" \
  >"$reports/ctest.log" 2>&1
mapfile -t programs < <(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')

passed=0
failed=0
for program in "${programs[@]}"; do
  report=$reports/$program.xml
  if [ -f "$report" ]; then
    # Cases that ran carry result="completed" (skipped and disabled ones do not); the report's
    # first failures attribute counts the failed cases.
    ran=$(grep -c 'result="completed"' "$report")
    f=$(grep -m1 -o '<testsuites [^>]*failures="[0-9]*"' "$report" | grep -o '[0-9]*"$' | tr -d '"')
    p=$((ran - f))
    # A program that ctest saw fail after its report was written (timed out, crashed on the way
    # out, ended with an error) counts as one failed case more: its cases alone do not show it.
    ended=$(grep -E "Test +#[0-9]+: $program " "$reports/ctest.log")
    if [ -n "$ended" ] && ! grep -q ' Passed ' <<<"$ended"; then
      echo "$ended"
      f=$((f + 1))
    fi
  else
    p=0
    f=1
  fi
  if ((f > 0)); then
    if [ -f "$report" ]; then # the failed cases with their first message
      grep -A1 '<testcase ' "$report" | grep -B1 '<failure' | grep -oE '(name|message)="[^"]*"' |
        head -40
    else
      grep -A30 "$program" "$reports/ctest.log" | head -60
    fi
  fi
  echo "   $program: $p passed, $f failed"
  passed=$((passed + p))
  failed=$((failed + f))
done
((${#programs[@]})) || echo "wine-tests: no test programs in $build"
echo "$passed passed, $failed failed"
((failed == 0 && ${#programs[@]} > 0))
