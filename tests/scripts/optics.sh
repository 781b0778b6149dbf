#!/bin/bash
# zyt mirror and zyt filter against python3-xraydb (mirror_reflectivity with
# the program's delta and beta, material_mu on the same Elam tables), the
# total attenuation in zyt calc, and the commands' refusals.
# Args: source dir, build dir.
set -eu
. "$1/tests/scripts/common/zyt_program.bash"
"$PY" -c "import xraydb" 2>/dev/null || skip "python3-xraydb not installed"
exec "$PY" "$SRC/tests/scripts/optics_checks.py" "$SRC" "$BUILD"
