#!/usr/bin/env bash
# zyt serve behind nginx with the shipped server/nginx/zyt.conf, both on
# loopback and as the user who runs the test (web_proxy.py): the smuggling
# shapes libmicrohttpd cannot refuse are refused by the proxy with the JSON
# error shape, and the API and the page pass unchanged.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
skip_without_server
NGINX_BIN=$(command -v nginx || ls /usr/sbin/nginx 2>/dev/null) ||
  skip "no nginx (tools/install-deps.sh test)"
enter_work_dir
NGINX=
trap '[ -n "$NGINX" ] && kill "$NGINX" 2>/dev/null; [ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT

start_server zyt --port 0 --workers 2 --allow-host localhost ||
  { fail "the server did not start: $(cat zyt.err)"; exit 1; }
ZPORT=${URL##*:}; ZPORT=${ZPORT%/}

# free_port: a loopback port nobody listens on now.
free_port() {
  "$PY" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_nginx PORT: nginx in the foreground on PORT with its prefix in
# $WORK/nginx; sets NGINX; fails when it is not listening within 5 s.
start_nginx() {
  local port=$1 p=$WORK/nginx
  mkdir -p "$p/tmp"
  sed -e "s/server 127\.0\.0\.1:8080;/server 127.0.0.1:$ZPORT;/" \
      -e "s/listen 127\.0\.0\.1:8081;/listen 127.0.0.1:$port;/" "$SRC/server/nginx/zyt.conf" >"$p/zyt.conf"
  grep -q "server 127.0.0.1:$ZPORT;" "$p/zyt.conf" && grep -q "listen 127.0.0.1:$port;" "$p/zyt.conf" ||
    { fail "zyt.conf no longer names 127.0.0.1:8080 and 127.0.0.1:8081"; return 1; }
  # `user` counts only when the test runs as root; nginx ignores it otherwise.
  cat >"$p/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid nginx.pid;
user $(id -un) $(id -gn);
error_log error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path tmp/body;
  proxy_temp_path tmp/proxy;
  fastcgi_temp_path tmp/fastcgi;
  uwsgi_temp_path tmp/uwsgi;
  scgi_temp_path tmp/scgi;
  include zyt.conf;
}
EOF
  "$NGINX_BIN" -p "$p/" -c nginx.conf -e error.log >"$p/stdout" 2>&1 &
  NGINX=$!
  for _ in $(seq 50); do
    "$PY" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$port" \
      2>/dev/null && return 0
    kill -0 "$NGINX" 2>/dev/null || break
    sleep 0.1
  done
  kill "$NGINX" 2>/dev/null; wait "$NGINX" 2>/dev/null; NGINX=
  return 1
}

# Another process may take the free port first: a few tries.
NPORT=
for _ in 1 2 3; do
  port=$(free_port)
  start_nginx "$port" && { NPORT=$port; break; }
done
[ -n "$NPORT" ] || { fail "nginx did not start: $(cat "$WORK/nginx/error.log" "$WORK/nginx/stdout" 2>/dev/null)"; exit 1; }

timeout 300 "$PY" "$SRC/tests/scripts/web_proxy.py" "$NPORT" "$ZPORT" || fail "web_proxy.py"

kill -TERM "$NGINX"; wait "$NGINX"; rc=$?; NGINX=
[ "$rc" = 0 ] || fail "nginx stopped with status $rc"
grep -q "\[emerg\]\|\[alert\]\|\[crit\]" "$WORK/nginx/error.log" && fail "nginx: $(cat "$WORK/nginx/error.log")"
kill -0 "$PID" 2>/dev/null || fail "the server died: $(cat zyt.err)"
kill -TERM "$PID"; wait "$PID"; rc=$?; PID=
[ "$rc" = 0 ] || fail "the server stopped with status $rc"

[ "$FAILS" = 0 ] && echo "web_proxy: all checks passed"
[ "$FAILS" = 0 ]
