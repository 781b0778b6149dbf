#!/bin/bash
# The shipped atom.zyt is exactly what tools/make_atom.py writes from the
# reference data. Skipped (failed under CI) where the generator's packages are not
# installed. Args: source dir, build dir.
set -eu
src=$1
. "$src/tests/scripts/common/regenerates.bash"
needs_python 'xraydb, gemmi, numpy, scipy' 'python3-xraydb, python3-gemmi, python3-numpy or python3-scipy'
regenerates atom
