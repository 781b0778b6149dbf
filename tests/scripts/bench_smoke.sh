#!/usr/bin/env bash
# Runs every benchmark program once, one iteration per case, as a smoke
# test: each must run to its end without a case reporting an error. Only
# builds with benchmarks (ZYT_BENCH, not the sanitizer build) run it.
# Arguments: source directory, build directory.
set -euo pipefail
. "$1/tests/scripts/common/skip.bash"
build=$(cd "${2:?build directory}" && pwd)
shopt -s nullglob
benches=("$build"/bench/bench_*)
[ ${#benches[@]} -gt 0 ] || skip "no benchmark programs in $build/bench (libbenchmark-dev)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # the libraries write their error files into the current directory
status=0
for b in "${benches[@]}"; do
  [ -x "$b" ] || continue
  echo "--- $(basename "$b")"
  if ! "$b" --benchmark_min_time=0 --benchmark_color=false >"$work/out.txt" 2>&1; then
    cat "$work/out.txt"
    echo "$(basename "$b") failed"
    status=1
  elif grep -q "ERROR OCCURRED" "$work/out.txt"; then
    grep "ERROR OCCURRED" "$work/out.txt"
    status=1
  else
    grep -c "^BM_" "$work/out.txt" | sed 's/$/ cases/'
  fi
done
# The Python benchmark, a few calls of each case, where the module is built.
if ls "$build"/lib/_zyt.*.so >/dev/null 2>&1; then
  echo "--- bench_python.py"
  if ! ZYT_LIB_DIR="$build/lib" ZYT_DATA_DIR="$build/share/zyt" PYTHONPATH="$1/python" \
       "${ZYT_PYTHON:-python3}" "$1/bench/bench_python.py" "$build" --quick >"$work/out.txt" 2>&1; then
    cat "$work/out.txt"
    echo "bench_python.py failed"
    status=1
  fi
fi
# The page's drawing, two runs, in headless Chromium (skipped without it,
# failed under CI, as the page tests).
echo "--- bench_page.mjs"
page=0
bash "$1/bench/bench_page.sh" "$1" "$build" --quick >"$work/out.txt" 2>&1 || page=$?
if [ $page -ne 0 ]; then
  cat "$work/out.txt"
  if [ $page -eq 77 ] && [ $status -eq 0 ]; then exit 77; fi
  echo "bench_page.mjs failed"
  status=1
fi
exit $status
