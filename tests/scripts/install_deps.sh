#!/usr/bin/env bash
# tools/install-deps.sh, on a copy with its own package list, against stand-ins
# for dpkg-query, apt-get, sudo, id and npm on a PATH that holds nothing
# else: it installs only what is missing of the group asked for, as root or
# through sudo, says so clearly when it cannot, and runs npm ci only when
# tests/web has no node_modules.
# Arguments: source directory, build directory.
set -u
SRC=$(cd "$1" && pwd)
FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

T=$WORK/tree
mkdir -p "$T/tools" "$T/tests/web" "$WORK/stub" "$WORK/state"
cp "$SRC/tools/install-deps.sh" "$T/tools/"
cat >"$T/tools/packages.txt" <<'LIST'
# a comment
run   zz-run-a
run   zz-run-b

test  zz-test-a
test  zz-tool     zz-tool-command
ci    zz-ci-a
LIST

S=$WORK/state
for tool in bash dirname grep env cat mkdir sed; do
  ln -s "$(command -v "$tool")" "$WORK/stub/$tool"
done
stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$WORK/stub/$1"; chmod +x "$WORK/stub/$1"; }
stub dpkg-query 'pkg=${!#}; grep -qx "$pkg" '"$S"'/installed && echo "install ok installed" || exit 1'
stub apt-get 'echo "apt-get $*" >>'"$S"'/log
[ -e '"$S"'/apt-fails ] && exit 100
[ "$DEBIAN_FRONTEND" = noninteractive ] || echo "apt-get: interactive" >>'"$S"'/log
if [[ " $* " == *" install "* ]]; then
  for a in "$@"; do case $a in zz-*) echo "$a" >>'"$S"'/installed ;; esac; done
fi'
stub id '[ "$1" = -u ] && cat '"$S"'/uid'
stub npm 'echo "npm $* in ${PWD##*/} skip=${PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD:-}" >>'"$S"'/log; mkdir node_modules'

# reset UID INSTALLED...: a fresh machine state.
reset() {
  echo "$1" >"$S/uid"; shift
  printf '%s\n' "$@" >"$S/installed"
  : >"$S/log"
  rm -f "$S/apt-fails" "$WORK/stub/sudo" "$WORK/stub/zz-tool-command"
  rm -rf "$T/tests/web/node_modules"
}
# deps ARGS...: runs the script; its output in $WORK/out, its status in $rc.
deps() {
  PATH="$WORK/stub" bash "$T/tools/install-deps.sh" "$@" >"$WORK/out" 2>&1
  rc=$?
}
log() { cat "$S/log"; }

# Everything there: nothing is run, whatever the group.
reset 0 zz-run-a zz-run-b zz-test-a zz-tool zz-ci-a
mkdir "$T/tests/web/node_modules"
for g in run test ci; do
  deps "$g"
  [ $rc = 0 ] && [ -z "$(log)" ] || fail "all there, $g: status $rc, ran: $(log)"
done

# run installs only what run lacks, after one update, and no npm.
reset 0 zz-run-a
deps run
[ $rc = 0 ] || fail "run: status $rc: $(cat "$WORK/out")"
[ "$(log)" = "apt-get update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq zz-run-b" ] || fail "run ran: $(log)"
# Once installed, the next call returns at once.
: >"$S/log"
deps run
[ $rc = 0 ] && [ -z "$(log)" ] || fail "run again: status $rc, ran: $(log)"

# test: run's and test's packages, npm ci in tests/web without a browser
# download; a package whose command is on PATH counts as there.
reset 0 zz-run-a zz-run-b
stub zz-tool-command 'true'
deps test
[ $rc = 0 ] || fail "test: status $rc: $(cat "$WORK/out")"
[ "$(log)" = "apt-get update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq zz-test-a
npm ci --no-audit --no-fund in web skip=1" ] || fail "test ran: $(log)"
: >"$S/log"
deps test
[ $rc = 0 ] && [ -z "$(log)" ] || fail "test again: status $rc, ran: $(log)"

# ci takes all three groups.
reset 0 zz-run-a zz-run-b zz-test-a zz-tool
mkdir "$T/tests/web/node_modules"
deps ci
[ $rc = 0 ] && grep -q "install -y -qq zz-ci-a$" "$S/log" || fail "ci ran: $(log)"

# Not root: through sudo.
reset 1000 zz-run-a
stub sudo 'echo "sudo $1" >>'"$S"'/log; exec "$@"'
deps run
[ $rc = 0 ] && [ "$(grep -c '^sudo env$' "$S/log")" = 2 ] && grep -q "install -y -qq zz-run-b" "$S/log" ||
  fail "through sudo: status $rc, ran: $(log)"

# Not root and no sudo: a clear message, a non-zero status, nothing run.
reset 1000
deps run
[ $rc != 0 ] && [ -z "$(log)" ] && grep -q "zz-run-a zz-run-b" "$WORK/out" && grep -qi "root" "$WORK/out" ||
  fail "no sudo: status $rc, ran: $(log), said: $(cat "$WORK/out")"

# apt-get failing: a non-zero status and the packages named.
reset 0
touch "$S/apt-fails"
deps run
[ $rc != 0 ] && grep -q "could not install zz-run-a zz-run-b" "$WORK/out" || fail "apt-get fails: status $rc: $(cat "$WORK/out")"

# --dry-run names what is missing and runs nothing.
reset 0 zz-run-a
deps --dry-run test
[ $rc = 0 ] && [ -z "$(log)" ] && grep -q "would install: zz-run-b zz-test-a zz-tool" "$WORK/out" &&
  grep -q "would run npm ci" "$WORK/out" || fail "dry run: status $rc, ran: $(log), said: $(cat "$WORK/out")"

# A wrong group is a usage error.
deps everything
[ $rc = 2 ] || fail "unknown group: status $rc"

# The real list names every group's packages once.
dups=$(awk '!/^#/ && NF {print $2}' "$SRC/tools/packages.txt" | sort | uniq -d)
[ -z "$dups" ] || fail "packages listed twice: $dups"
bad=$(awk '!/^#/ && NF && $1 !~ /^(run|test|ci)$/' "$SRC/tools/packages.txt")
[ -z "$bad" ] || fail "lines of no group: $bad"

if [ $FAILS -ne 0 ]; then
  echo "$FAILS check(s) failed"
  exit 1
fi
echo "install_deps: all checks passed"
