#!/usr/bin/env bash
# zyt serve under attack on loopback (web_attack.py): methods, routes, media
# types, Host, Range and compressed bodies; slow and idle clients; header
# floods; long scans beside short requests; a request past the worker deadline; database files changed under
# the server; listing errors where no file can be written.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
skip_without_server
# Under the sanitizer build the memory bound of the floods is on their growth.
ZYT_SANITIZED=0
grep -q '^ZYT_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" && ZYT_SANITIZED=1
export ZYT_SANITIZED
enter_work_dir

# attack NAME CHECK [ARG] -- SERVER OPTIONS: one server, one check, a clean stop.
attack() {
  local name=$1 check=$2 arg=$3; shift 4
  start_server "$name" --port 0 "$@" || { fail "$name: the server did not start: $(cat "$name.err")"; return; }
  local port=${URL##*:}; port=${port%/}
  timeout 300 "$PY" "$SRC/tests/scripts/web_attack.py" "$check" "$port" "$PID" $arg || fail "$name"
  kill -0 "$PID" 2>/dev/null || fail "$name: the server died: $(cat "$name.err")"
  kill -TERM "$PID"; wait "$PID"; local rc=$?; PID=
  [ "$rc" = 0 ] || fail "$name: stopped by SIGTERM with status $rc"
}

attack http http "" -- --workers 4
attack slow slow "" -- --workers 4 --request-timeout 3 --idle-timeout 3
attack flood flood "" -- --workers 4
attack busy busy "" -- --workers 4 --deadline 120
attack queued queued "" -- --workers 1 --request-timeout 0.5 --idle-timeout 0.5 --deadline 120
attack deadline deadline "" -- --workers 2 --deadline 0.2
grep -q "worker [0-9]* ended with status 3; starting another" deadline.err ||
  fail "the supervisor did not report the replaced worker: $(cat deadline.err)"
attack host host zyt.example -- --workers 1 --allow-host zyt.example

# A copy of the program and its data, so that coord.zyt can be replaced.
mkdir -p copy/bin
cp "$ZYT" copy/bin/zyt
DATA_SRC="$BUILD/share/zyt"
[ -f "$DATA_SRC/coord.zyt" ] || DATA_SRC="$BUILD/bin"
cp "$DATA_SRC"/*.zyt copy/bin/
ln -s "$BUILD/lib" copy/lib
ZYT_SAVED=$ZYT ZYT=$WORK/copy/bin/zyt
attack changed changed "$WORK/copy/bin" -- --workers 2
ZYT=$ZYT_SAVED

# Listing errors where the working directory cannot be written, and where
# no file may grow at all (a write would raise SIGXFSZ): the limit is set on
# the running server, whose output goes to files.
mkdir locked && chmod 555 locked
(cd locked && attack locked listing messages -- --workers 1)
start_server nofile --port 0 --workers 2 || fail "nofile: the server did not start"
PORT=${URL##*:}; PORT=${PORT%/}
for p in $PID $(cat /proc/$PID/task/$PID/children); do
  "$PY" -c "import resource, sys; resource.prlimit(int(sys.argv[1]), resource.RLIMIT_FSIZE, (0, 0))" "$p" ||
    fail "nofile: cannot limit process $p"
done
timeout 60 "$PY" "$SRC/tests/scripts/web_attack.py" listing "$PORT" "$PID" || fail "nofile"
kill -0 "$PID" 2>/dev/null || fail "nofile: the server died"
kill -TERM "$PID"; wait "$PID"; PID=

[ "$FAILS" = 0 ] && echo "web_attack: all checks passed"
[ "$FAILS" = 0 ]
