#!/usr/bin/env bash
# zyt serve on loopback: the page, the JSON API against the zyt program,
# malformed requests, a load test; start-up failures and a clean stop.
# Arguments: source directory, build directory.
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
ZYT="$BUILD/bin/zyt"
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
[ -x "$ZYT" ] || { echo "FAIL: $ZYT not built"; exit 1; }
if "$ZYT" serve --port -1 2>&1 | grep -q "built without the web server"; then
  echo "SKIP: zyt was built without cpp-httplib"
  exit 0
fi

WORK=$(mktemp -d)
PID=
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# start_server LOG ARGS...: runs zyt serve in the background and waits until
# it prints its address; sets PID and URL.
start_server() {
  local log=$1; shift
  "$ZYT" serve "$@" >"$log.out" 2>"$log.err" &
  PID=$!
  URL=
  for _ in $(seq 100); do
    URL=$(sed -n 's/^zyt serve: \(http:.*\)$/\1/p' "$log.out")
    [ -n "$URL" ] && return 0
    kill -0 "$PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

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
