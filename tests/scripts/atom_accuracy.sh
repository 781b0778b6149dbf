#!/bin/bash
# The shipped atom.zyt, computed through the built libzyt.so, stays within
# its accuracy targets against Chantler (python3-xraydb): f' and the
# cross-section of every element on the band and line sets; the
# cross-section 0.3-3 % from every edge in the band, each step at its edge,
# no false step where the nearest table points change; the known exceptions
# of tools/validate_atom.py held to their ceilings; xi0 and xr0 of nine
# materials at Cu-Ka1 and Mo-Ka1; the photoabsorption lengths of Se, Ge and
# Gd on both sides of an edge. Args: source dir, build dir.
set -eu
src=$1
build=$2
py=/usr/bin/python3
if ! [ -x "$py" ] || ! "$py" -c 'import xraydb, numpy, scipy, gemmi' 2>/dev/null; then
    if [ "${CI:-}" = true ]; then
        echo "FAIL: python3-xraydb, python3-numpy, python3-scipy or python3-gemmi not installed"
        exit 1
    fi
    echo "SKIP: python3-xraydb, python3-numpy, python3-scipy or python3-gemmi not installed"
    exit 0
fi
# Python cannot load the sanitizer-built library; the figures do not depend
# on the build, and the normal build checks them.
if grep -q "ZYT_SANITIZE:BOOL=ON" "$build/CMakeCache.txt" 2>/dev/null; then
    echo "SKIP: Python cannot load the sanitizer-built libraries"
    exit 0
fi
lib=$build/lib/libzyt.so
[ -f "$lib" ] || { echo "FAIL: $lib not built"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
PYTHONDONTWRITEBYTECODE=1 exec "$py" "$src/tools/validate_atom.py" --lib "$lib" \
    --atom "$src/data/atom.zyt" --check
