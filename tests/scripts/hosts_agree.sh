#!/usr/bin/env bash
# One table of requests run through the three hosts, zyt calc --json, POST
# /api/calc and the Python module: the same document from each, or each
# host's refusal in whole (hosts_agree.py). Not in the sanitizer build:
# Python cannot load sanitizer-built libraries.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
skip_without_server
ls "$BUILD"/lib/_zyt.*.so >/dev/null 2>&1 || skip "the Python module's native part is not built (pybind11-dev, python3-dev)"

enter_work_dir

start_server main --port 0 || { fail "the server did not start: $(cat main.err)"; exit 1; }
PYTHONPATH="$SRC/python" ZYT_LIB_DIR="$BUILD/lib" ZYT_DATA_DIR="$BUILD/share/zyt" \
  timeout 300 "$PY" "$SRC/tests/scripts/hosts_agree.py" "$URL" "$ZYT" || fail "hosts_agree.py"

[ "$FAILS" = 0 ] && echo "hosts_agree: all checks passed"
[ "$FAILS" = 0 ]
