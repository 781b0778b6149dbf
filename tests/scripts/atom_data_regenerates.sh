#!/bin/bash
# The shipped atom.zyt is exactly what tools/make_atom.py writes from the
# reference data. Skipped (exit 0) where the generator's packages are not
# installed. Args: source dir, build dir.
set -eu
src=$1
py=/usr/bin/python3
if ! [ -x "$py" ] || ! "$py" -c 'import xraydb, gemmi, numpy, scipy' 2>/dev/null; then
    echo "SKIP: python3-xraydb, python3-gemmi, python3-numpy or python3-scipy not installed"
    exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
PYTHONDONTWRITEBYTECODE=1 "$py" "$src/tools/make_atom.py" "$tmp"
if cmp -s "$tmp/atom.zyt" "$src/data/atom.zyt"; then
    echo "ok: data/atom.zyt"
else
    echo "FAIL: data/atom.zyt differs from the output of tools/make_atom.py"
    diff "$src/data/atom.zyt" "$tmp/atom.zyt" | head -20 || true
    exit 1
fi
