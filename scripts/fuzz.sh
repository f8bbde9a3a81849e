#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS, at most FUZZ_JOBS (default 3) at once:
#   bash scripts/fuzz.sh SECONDS [TARGET...]
# Each target starts from its seeds in fuzz/corpus/<name>/ and keeps what it learns in
# build-fuzz/corpus/<name>/. A crashing input (or one that times out or runs out of memory) is
# kept in build-fuzz/crashes/<name>/; replay it with build-fuzz/fuzz/fuzz_<name> <file>.
# One line per target, then "N targets, N crashes"; the exit status is non-zero on any crash or
# when the targets do not build.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz.sh SECONDS [TARGET...]}
shift
jobs=${FUZZ_JOBS:-3}
build=${FUZZ_BUILD_DIR:-build-fuzz}
# Debian 12's clang 19 is the first whose concepts level lets libstdc++ 12 declare std::expected.
cxx=${FUZZ_CXX:-clang++-19}

mkdir -p "$build/logs"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DSHELL_BUILD_FUZZERS=ON -DSHELL_BUILD_TESTS=OFF -DSHELL_BUILD_BENCHMARKS=OFF &&
       cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-4}" --target fuzz_targets; } \
     >"$build/logs/build.log" 2>&1; then
  tail -40 "$build/logs/build.log"
  echo "fuzz: the targets did not build"
  echo "0 targets, 0 crashes"
  exit 1
fi

if (($#)); then
  targets=("$@")
else
  mapfile -t targets < <(ls fuzz/corpus)
fi

# Runs one target and writes its summary line to logs/<name>.result.
run_target() {
  local name=$1 log="$build/logs/$1.log" status
  local work="$build/corpus/$name" crashes="$build/crashes/$name"
  mkdir -p "$work" "$crashes"
  touch "$log.start"
  # Targets that unpack files do so here; memory is much quicker than the disk.
  local scratch
  scratch=$(mktemp -d /dev/shm/fuzz-XXXXXX 2>/dev/null || mktemp -d)
  # The timeout allows for a busy shared machine; an input that takes half a minute is a fault.
  TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "fuzz/corpus/$name" \
    >"$log" 2>&1
  status=$?
  rm -rf "$scratch"
  local runs speed cov ft corpus kept
  runs=$(grep -oE 'stat::number_of_executed_units: +[0-9]+' "$log" | grep -oE '[0-9]+$')
  speed=$(grep -oE 'stat::average_exec_per_sec: +[0-9]+' "$log" | grep -oE '[0-9]+$')
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  corpus=$(find "$work" -type f | wc -l)
  # Inputs that were merely slow (libFuzzer keeps those too) are no failure.
  kept=$(find "$crashes" -type f -newer "$log.start" ! -name 'slow-unit-*' | head -1)
  if ((status == 0)) && [ -z "$kept" ]; then
    echo "fuzz $name: ok, ${runs:-0} runs (${speed:-0}/s), cov ${cov:-0}, ft ${ft:-0}, corpus $corpus" \
      >"$build/logs/$name.result"
  else
    {
      grep -E 'ERROR|invariant broken|SUMMARY|runtime error' "$log" | head -5
      echo "fuzz $name: CRASH (status $status), ${runs:-0} runs, input kept: ${kept:-see $log}"
    } >"$build/logs/$name.result"
  fi
}

for name in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/fuzz_$name" ]; then
    echo "fuzz $name: CRASH (no such target)" >"$build/logs/$name.result"
    continue
  fi
  # Counting the jobs that still run keeps the pool full when two end at once.
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  run_target "$name" &
done
wait

crashes=0
for name in "${targets[@]}"; do
  cat "$build/logs/$name.result"
  grep -q "^fuzz $name: ok" "$build/logs/$name.result" || crashes=$((crashes + 1))
done
echo "${#targets[@]} targets, $crashes crashes"
((crashes == 0))
