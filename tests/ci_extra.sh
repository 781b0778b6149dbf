#!/usr/bin/env bash
# Checks beyond ctest that CI runs after the two test builds.
set -euo pipefail
cd "$(dirname "$0")/.."
for step in tests/windows.sh tests/fuzz/run.sh; do
  if [ -f "$step" ]; then
    echo "--- $step"
    bash "$step"
  fi
done
