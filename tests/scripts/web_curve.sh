#!/usr/bin/env bash
# /api/curve and /api/reflections against `zyt curve --json` and
# `zyt reflections --json`, and their refusals of malformed bodies.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
skip_without_server
enter_work_dir

start_server main --port 0 || { fail "the server did not start: $(cat main.err)"; exit 1; }
timeout 300 "$PY" "$SRC/tests/scripts/web_curve.py" "$URL" "$ZYT" || fail "web_curve.py"
kill -TERM "$PID"
wait "$PID"
PID=
[ "$FAILS" = 0 ] && echo "web_curve: all checks passed"
[ "$FAILS" = 0 ]
