#!/usr/bin/env bash
# zyt serve --workers 4 under load on loopback: 64 keep-alive clients x 5,000
# mixed requests, every answer equal to the serial one, and the keep-alive
# latency of a small calc (tests/load/http_load.cpp); then SIGTERM under load
# ends every process within 2 s. Under the sanitizer build, where each
# request costs many times more, the clients send 300 requests each, and the
# median latency may reach 30 ms (a calc alone takes several ms there; a
# reply held back by the delayed acknowledgement would still take 40).
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
skip_without_server
LOAD="$BUILD/tests/zyt_http_load"
[ -x "$LOAD" ] || { echo "FAIL: $LOAD not built (cpp-httplib missing)"; exit 1; }
REQUESTS=5000 MEDIAN_MS=5
grep -q '^ZYT_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" && REQUESTS=300 MEDIAN_MS=30
enter_work_dir

start_server load --port 0 --workers 4 || { fail "the server did not start: $(cat load.err)"; exit 1; }
PORT=${URL##*:}; PORT=${PORT%/}
timeout 600 "$LOAD" "$PORT" 64 "$REQUESTS" "$MEDIAN_MS" || fail "the load step"

# Exactly 256, 384 and 512 connections on one worker sending at once: all
# answered at once (libmicrohttpd 0.9.75 in epoll mode stalls there).
kill -TERM "$PID"; wait "$PID"; PID=
start_server burst --port 0 --workers 1 || { fail "the one-worker server did not start: $(cat burst.err)"; exit 1; }
BPORT=${URL##*:}; BPORT=${BPORT%/}
for n in 256 384 512; do
  timeout 60 "$PY" "$SRC/tests/scripts/web_attack.py" burst "$BPORT" "$PID" "$n" || fail "$n connections at once"
done
kill -TERM "$PID"; wait "$PID"; PID=
start_server load --port 0 --workers 4 || { fail "the server did not start again: $(cat load.err)"; exit 1; }
PORT=${URL##*:}; PORT=${PORT%/}

# SIGTERM under load: the supervisor and its workers are gone within 2 s.
"$LOAD" "$PORT" 64 100000 >/dev/null 2>&1 &
CLIENT=$!
sleep 1
PIDS="$PID $(cat /proc/$PID/task/$PID/children)"
[ "$(echo $PIDS | wc -w)" = 5 ] || fail "not four workers: $PIDS"
kill -TERM "$PID"
START=$(date +%s%N)
while :; do
  alive=
  for p in $PIDS; do
    [ -d /proc/$p ] && [ "$(cut -d' ' -f3 /proc/$p/stat 2>/dev/null)" != Z ] && alive="$alive $p"
  done
  [ -z "$alive" ] && break
  [ $(( ($(date +%s%N) - START) / 1000000 )) -gt 2000 ] && { fail "still running 2 s after SIGTERM:$alive"; break; }
  sleep 0.05
done
wait "$PID"; rc=$?; PID=
[ "$rc" = 0 ] || fail "stopped by SIGTERM under load with status $rc"
kill "$CLIENT" 2>/dev/null; wait "$CLIENT" 2>/dev/null

[ "$FAILS" = 0 ] && echo "web_load: all checks passed"
[ "$FAILS" = 0 ]
