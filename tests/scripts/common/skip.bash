# Sourced by the script tests. skip WHY: ends the test as skipped, with the
# exit status that ctest counts as "Skipped" (SKIP_RETURN_CODE); under CI
# (CI=true), where every tool must be there, ends it as failed instead.
skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $* (CI=true: no test may be skipped)"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
