#!/usr/bin/env bash
# zyt serve under attack on loopback (web_attack.py): methods, routes, media
# types, Host, Range and compressed bodies; slow and idle clients; header
# floods; long scans beside short requests; a request past the worker deadline; request-smuggling
# shapes; signals; a stopped worker; the private directory removed; database files changed under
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
# The largest scan takes about 0.1-0.3 s, ten times that under the sanitizers.
DEADLINE=0.05 WAIT=0.5
[ "$ZYT_SANITIZED" = 1 ] && DEADLINE=0.5 WAIT=5
attack deadline deadline "$DEADLINE" -- --workers 2 --deadline "$DEADLINE"
grep -q "worker [0-9]* ended with status 3; starting another" deadline.err ||
  fail "the supervisor did not report the replaced worker: $(cat deadline.err)"
attack host host zyt.example -- --workers 1 --allow-host zyt.example
attack smuggle smuggle "" -- --workers 2
attack abandon abandon "$WAIT" -- --workers 1 --request-timeout "$WAIT"
attack unread unread "" -- --workers 1
attack spread spread "" -- --workers 4
# Three long scans wait for one worker under the sanitizers.
attack handoff handoff "" -- --workers 2 --request-timeout 30

# children PID: the live workers of a supervisor.
children() { cat /proc/$1/task/$1/children 2>/dev/null; }
# gone_within MS PID...: every process ended (or a zombie) within MS ms.
gone_within() {
  local ms=$1 end=$(( $(date +%s%N) / 1000000 + $1 )) p alive; shift
  while :; do
    alive=
    for p in "$@"; do
      [ -d /proc/$p ] && [ "$(cut -d' ' -f3 /proc/$p/stat 2>/dev/null)" != Z ] && alive="$alive $p"
    done
    [ -z "$alive" ] && return 0
    [ $(( $(date +%s%N) / 1000000 )) -gt $end ] && return 1
    sleep 0.05
  done
}

# Signals: SIGHUP and SIGQUIT stop the server as SIGTERM does, its private
# directory removed; SIGUSR1, SIGUSR2 and SIGALRM are ignored.
mkdir -p tmp
for sig in HUP QUIT; do
  TMPDIR=$WORK/tmp start_server "sig$sig" --port 0 --workers 2 || { fail "sig$sig: the server did not start"; continue; }
  pids="$PID $(children $PID)"
  kill -"$sig" "$PID"
  gone_within 2000 $pids || fail "SIG$sig: still running 2 s after it"
  wait "$PID"; rc=$?; PID=
  [ "$rc" = 0 ] || fail "SIG$sig: status $rc"
  [ -z "$(ls tmp)" ] || fail "SIG$sig: left $(ls tmp) behind"
done
TMPDIR=$WORK/tmp start_server ignored --port 0 --workers 2 || fail "ignored: the server did not start"
for sig in USR1 USR2 ALRM; do kill -"$sig" "$PID"; done
PORT=${URL##*:}; PORT=${PORT%/}
sleep 0.2
timeout 60 "$PY" "$SRC/tests/scripts/web_attack.py" listing "$PORT" "$PID" >/dev/null || fail "after SIGUSR1, SIGUSR2, SIGALRM"

# A stopped worker (SIGSTOP) is noticed by its missing heartbeat and replaced.
set -- $(children "$PID")
kill -STOP "$1"
gone_within 6000 "$1" || fail "a stopped worker was not replaced within 6 s"
grep -q "worker 0 does not answer its heartbeat; replacing it" ignored.err ||
  fail "no report of the stopped worker: $(cat ignored.err)"

# The private directory removed by a cleaner of temporary files: the next
# worker works in a new one, and clients are answered.
old_dir=$(ls tmp)
rm -rf "tmp/$old_dir"
set -- $(children "$PID")
kill -KILL "$1"
sleep 1.5
new_dir=$(ls tmp)
{ [ -n "$new_dir" ] && [ "$new_dir" != "$old_dir" ]; } || fail "no new private directory: '$new_dir'"
grep -q "the private directory .*$old_dir is gone; the workers now work in .*$new_dir" ignored.err ||
  fail "the new private directory was not reported: $(cat ignored.err)"
for _ in 1 2 3 4; do
  timeout 60 "$PY" "$SRC/tests/scripts/web_attack.py" listing "$PORT" "$PID" >/dev/null || fail "after the private directory was removed"
done
kill -TERM "$PID"; wait "$PID"; rc=$?; PID=
[ "$rc" = 0 ] || fail "after the private directory was removed: stopped with status $rc"
[ -z "$(ls tmp)" ] || fail "left $(ls tmp) behind"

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
