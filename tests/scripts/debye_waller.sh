#!/bin/bash
# Debye-Waller factors of the shipped crystals: B at 293 K of every
# component, the effective B through the zyt program on reflections where
# all atoms scatter in phase (against a copy of the data at B = 0), |xrh|
# at B = 0 against python3-xraylib, spot checks and the Darwin width of
# LiF 200. Args: source dir, build dir.
set -eu
src=$1
. "$src/tests/scripts/common/skip.bash"
py=${ZYT_PYTHON:-python3}
if ! command -v "$py" >/dev/null || ! "$py" -c 'import xraylib, xraydb, gemmi' 2>/dev/null; then
    skip "python3-xraylib, python3-xraydb or python3-gemmi not installed"
fi
PYTHONDONTWRITEBYTECODE=1 exec "$py" "$src/tests/scripts/debye_waller.py" "$1" "$2"
