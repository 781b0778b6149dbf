#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from its seed
# corpus. Any crash, sanitizer report, failed check or input slower than one
# second fails the run; the input that did it is kept in the work directory.
#   FUZZ_TIME   seconds per target (default 60)
#   FUZZ_JOBS   targets run at the same time (default 2)
#   FUZZ_BUILD  build directory (default build-fuzz)
#   FUZZ_TARGETS  space-separated subset of the targets
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
TIME=${FUZZ_TIME:-60}
JOBS=${FUZZ_JOBS:-2}
BUILD=${FUZZ_BUILD:-build-fuzz}
TARGETS=${FUZZ_TARGETS:-"fuzz_zyt fuzz_zyt_db fuzz_list fuzz_list_db fuzz_format fuzz_strings fuzz_chiparse"}
CXX_CLANG=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$CXX_CLANG" ]; then
  echo "fuzz: clang++ not found" >&2
  exit 1
fi

cmake -S tests/fuzz -B "$BUILD" -DCMAKE_CXX_COMPILER="$CXX_CLANG" -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$BUILD" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

WORK="$ROOT/tests/fuzz/corpus-work"
mkdir -p "$WORK"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1
  local dir="$WORK/$t"
  rm -rf "$dir/run" "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/run"
  # The error files land in the run directory, the found inputs in corpus/.
  (cd "$dir/run" && "$ROOT/$BUILD/bin/$t" "$dir/corpus" "$ROOT/tests/fuzz/corpus/$t" \
      -max_total_time="$TIME" -timeout=1 -rss_limit_mb=2048 -max_len=4096 \
      -artifact_prefix="$dir/artifacts/" -print_final_stats=1 >"$dir/log.txt" 2>&1)
}

failed=0
pids=()
names=()
for t in $TARGETS; do
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  if [ ${#pids[@]} -ge "$JOBS" ]; then
    if ! wait "${pids[0]}"; then
      echo "fuzz: FAILED: ${names[0]}, see $WORK/${names[0]}/log.txt"
      failed=1
    else
      echo "fuzz: ${names[0]} ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/${names[0]}/log.txt" | grep -o '[0-9]*$') runs)"
    fi
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz: FAILED: ${names[$i]}, see $WORK/${names[$i]}/log.txt"
    failed=1
  else
    echo "fuzz: ${names[$i]} ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/${names[$i]}/log.txt" | grep -o '[0-9]*$') runs)"
  fi
done
if [ "$failed" -ne 0 ]; then
  for t in $TARGETS; do
    if grep -q -E "ERROR: |runtime error|FUZZ CHECK FAILED|ALARM|deadly signal" "$WORK/$t/log.txt" 2>/dev/null; then
      echo "--- $t"
      grep -E -m5 -A3 "ERROR: |runtime error|FUZZ CHECK FAILED|ALARM" "$WORK/$t/log.txt" || true
      ls "$WORK/$t/artifacts"
    fi
  done
  exit 1
fi
echo "fuzz: all targets passed"
