# Sourced by the script tests of the zyt program, whose arguments are the
# source and the build directory. Sets SRC, BUILD, ZYT and PY; ends the test
# as failed when the program is not built.
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
ZYT="$BUILD/bin/zyt"
# The libraries read a database directory from a variable of the same name:
# this value is the program, never to be passed on to it.
export -n ZYT
PY=${ZYT_PYTHON:-python3}
. "$SRC/tests/scripts/common/skip.bash"
[ -x "$ZYT" ] || { echo "FAIL: $ZYT not built"; exit 1; }

# fail WHAT: one failed check, counted in FAILS.
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

# run NAME ARGS...: runs zyt, keeping stdout, stderr and the status in
# NAME.out, NAME.err and NAME.rc.
run() {
  local name=$1; shift
  "$ZYT" "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.rc"
}
rc() { cat "$1.rc"; }
expect_rc() { [ "$(rc "$1")" = "$2" ] || fail "$1: exit status $(rc "$1"), expected $2; stderr: $(cat "$1.err")"; }
expect_out() { grep -qF -- "$2" "$1.out" || fail "$1: stdout lacks '$2'"; }
expect_err() { grep -qF -- "$2" "$1.err" || fail "$1: stderr lacks '$2'"; }
expect_err_line() { grep -qxF -- "$2" "$1.err" || fail "$1: stderr lacks the line '$2': $(cat "$1.err")"; }

# enter_work_dir: makes $WORK, the current directory from now on, removed
# at exit with the server of start_server still running then.
enter_work_dir() {
  WORK=$(mktemp -d)
  PID=
  trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT
  cd "$WORK" || exit 1
}

# skip_without_server: ends the test as skipped when the program was built
# without the web server.
skip_without_server() {
  if "$ZYT" serve --port -1 2>&1 | grep -q "built without the web server"; then
    skip "zyt was built without libmicrohttpd"
  fi
}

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
