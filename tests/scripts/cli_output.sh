#!/usr/bin/env bash
# What the zyt program writes reaches its destination whole or the program
# says it did not: scan files replaced only by a complete scan, write errors
# on standard output as failures, and requests a new process cannot make
# refused rather than answered with zeros.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"

enter_work_dir
unset ZYT_DATA_DIR

# --- a failing scan leaves an existing file as it was ------------------------
printf 'an earlier scan,\nkept byte for byte\n' >kept.csv
cp kept.csv kept.orig
unchanged() {
  cmp -s kept.csv kept.orig || fail "$1: kept.csv changed"
  local extra
  extra=$(ls -A | grep -v -e '^kept\.' -e '\.out$' -e '\.err$' -e '\.rc$' -e '^Zyt' || true)
  [ -z "$extra" ] || fail "$1: left files behind: $extra"
}
run nocode scan --code Nope --from 5 --to 10 --points 3 --out kept.csv
expect_rc nocode 1
unchanged "unknown material"
# A range beyond what the atom data reach is refused before any point
# (inside 0.1-1000 keV no point fails after the first).
run midway scan --code Si --wave-from 1e-30 --wave-to 1e-36 --points 4 --out kept.csv
expect_rc midway 2
expect_err_line midway "zyt: scan: the energy 1.23984e+31 keV lies above 1000 keV, beyond the atom data"
unchanged "scan refused for its range"
# A file size limit makes the writes fail part way (the signal ignored, so
# the write reports the error instead of ending the program).
bash -c 'trap "" XFSZ; ulimit -f 1; exec "$0" scan --code Si --hkl 4,0,0 --from 5 --to 30 --points 400 --out kept.csv' \
  "$ZYT" >full.out 2>full.err
echo $? >full.rc
expect_rc full 1
grep -q "^zyt: cannot write kept.csv: " full.err || fail "full disk: no write error on stderr: $(cat full.err)"
unchanged "write error"
# A complete scan replaces the file, keeping its permissions.
chmod 640 kept.csv
run whole scan --code Si --hkl 4,0,0 --from 5 --to 10 --points 3 --out kept.csv
expect_rc whole 0
[ "$(wc -l <kept.csv)" = 4 ] || fail "complete scan: $(cat kept.csv)"
[ "$(stat -c %a kept.csv)" = 640 ] || fail "complete scan: mode $(stat -c %a kept.csv), expected 640"
run newdir scan --code Si --from 5 --to 10 --points 3 --out no/such/dir/s.csv
expect_rc newdir 1
grep -q "^zyt: cannot create a file beside no/such/dir/s.csv: " newdir.err || fail "unwritable --out: $(cat newdir.err)"

# --- write errors on standard output ----------------------------------------
for args in "calc" "calc --json" "list coord" "scan --code Si --from 5 --to 10 --points 3"; do
  eval "set -- $args"
  "$ZYT" "$@" >/dev/full 2>devfull.err
  st=$?
  [ $st = 1 ] || fail "zyt $args > /dev/full: exit status $st, expected 1"
  grep -q "^zyt: cannot write the output: No space left on device$" devfull.err ||
    fail "zyt $args > /dev/full: $(cat devfull.err)"
  "$ZYT" "$@" >&- 2>closed.err
  st=$?
  [ $st = 1 ] || fail "zyt $args with stdout closed: exit status $st, expected 1"
  grep -qxF "zyt: cannot write the output: standard output is closed" closed.err ||
    fail "zyt $args with stdout closed: $(cat closed.err)"
done

# --- requests a new process cannot make, and plain reasons ---------------------
for m in 3 4 5; do
  run mode$m calc --mode $m
  expect_rc mode$m 2
  expect_err_line mode$m "zyt: --mode: mode $m continues a previous request, and a zyt calc process has made none: use -1, 0, 1 or 2"
  [ -s mode$m.out ] && fail "calc --mode $m printed a report"
done
run modem1 calc --mode -1 --json
expect_rc modem1 0
"$PY" -c 'import json,sys; j=json.load(open(sys.argv[1])); assert j["mode"] == 0 and j["xr0"] < 0, j' \
  modem1.out || fail "calc --mode -1 is not a normal first request"
run tinyenergy calc --energy 1e-45
expect_rc tinyenergy 2
expect_err_line tinyenergy "zyt: --energy: too small"
run tinywave calc --wave 1e-45
expect_rc tinywave 2
expect_err_line tinywave "zyt: --wave: the energy 1.23984e+46 keV lies above 1000 keV, beyond the atom data"

if [ $FAILS -ne 0 ]; then
  echo "$FAILS check(s) failed"
  exit 1
fi
echo "cli_output: all checks passed"
