#!/usr/bin/env bash
# The shared cases of the hosts (tests/fixtures/host/cases.json): names as
# people type them, crystal systems, phases, scan energies, edge digits,
# through the zyt program and the server alike.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
skip_without_server
enter_work_dir
start_server server --port 0 || { echo "FAIL: the server did not start: $(cat server.err)"; exit 1; }
timeout 300 "$PY" "$SRC/tests/scripts/host_cases.py" "$URL" "$ZYT" "$SRC"
