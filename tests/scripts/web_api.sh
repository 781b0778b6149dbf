#!/usr/bin/env bash
# zyt serve on loopback: the page, the JSON API against the zyt program,
# malformed requests, a load test; start-up failures and a clean stop.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
skip_without_server
enter_work_dir

start_server main --port 0 || { fail "the server did not start: $(cat main.err)"; exit 1; }
case "$URL" in http://127.0.0.1:*) ;; *) fail "not on loopback by default: $URL" ;; esac
timeout 600 "$PY" "$SRC/tests/scripts/web_api.py" "$URL" "$ZYT" || fail "web_api.py"

# A second server on the same port is refused with a clear message.
PORT=${URL##*:}; PORT=${PORT%/}
timeout 10 "$ZYT" serve --port "$PORT" >dup.out 2>dup.err
[ $? = 1 ] && grep -q "cannot listen on 127.0.0.1 port $PORT" dup.err ||
  fail "second server on port $PORT: $(cat dup.err)"

# SIGTERM stops the server cleanly.
kill -TERM "$PID"
wait "$PID"; rc=$?
PID=
[ "$rc" = 0 ] || fail "stopped by SIGTERM with status $rc: $(cat main.err)"

# Bad options: a usage line and status 2.
for args in "--port 70000" "--port x" "--bogus"; do
  "$ZYT" serve $args >bad.out 2>bad.err
  rc=$?
  [ "$rc" = 2 ] && grep -q "usage: zyt serve" bad.err || fail "zyt serve $args: status $rc, $(cat bad.err)"
done

# Without database files the server does not start at all.
mkdir -p alone/bin
cp "$ZYT" alone/bin/zyt
ln -s "$BUILD/lib" alone/lib
(unset ZYT; timeout 10 ./alone/bin/zyt serve --port 0 >nodata.out 2>nodata.err)
rc=$?
[ "$rc" = 1 ] && grep -q "database files" nodata.err && [ ! -s nodata.out ] ||
  fail "without data: status $rc, $(cat nodata.err)"

[ "$FAILS" = 0 ] && echo "web_api: all checks passed"
[ "$FAILS" = 0 ]
