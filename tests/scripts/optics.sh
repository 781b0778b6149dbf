#!/bin/bash
# zyt mirror and zyt filter against python3-xraydb (mirror_reflectivity with
# the program's delta and beta, material_mu on the same Elam tables), the
# total attenuation in zyt calc, the commands' refusals, and /api/mirror and
# /api/filter against the commands.
# Args: source dir, build dir.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
"$PY" -c "import xraydb" 2>/dev/null || skip "python3-xraydb not installed"
skip_without_server
enter_work_dir
start_server main --port 0 --workers 2 || { fail "the server did not start: $(cat main.err)"; exit 1; }
"$PY" "$SRC/tests/scripts/optics_checks.py" "$SRC" "$BUILD" "$URL" || fail "optics_checks.py"
exit $((FAILS > 0))
