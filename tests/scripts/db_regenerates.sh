#!/bin/bash
# The shipped coord.zyt, wave.zyt, group.zyt and the hosts' attenuation.json
# are exactly what their generators write.  Skipped (failed under CI) where the generators' packages are not
# installed.  Args: source dir, build dir.
set -eu
src=$1
. "$src/tests/scripts/common/regenerates.bash"
needs_python 'gemmi, xraylib, xraydb, ase' 'python3-gemmi, python3-xraylib, python3-xraydb or python3-ase'
status=0
for gen in coord wave group; do
    regenerates "$gen" || status=1
done
regenerates attenuation attenuation.json || status=1
exit $status
