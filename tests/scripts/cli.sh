#!/usr/bin/env bash
# The zyt program end to end: report, JSON, failures, usage errors, listing,
# scan, the installed program; its numbers against the C API.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"

enter_work_dir
unset ZYT_DATA_DIR

# --- the default report -----------------------------------------------------
run report calc
expect_rc report 0
for text in "Si" "Cubic (1)" "Cu-Ka1" "keV" "g/cm^3" "nearest edge" "xr0" "xi0" \
            "delta = -xr0/2" "beta = xi0/2" "critical angle" "absorption length" \
            "Reflection (4 0 0)" "Bragg angle" "d-spacing" "|xrh|, phase/pi" \
            "|xih| dipole" "|xih| quadrupole" "|xih/xrh|"; do
  expect_out report "$text"
done
[ -s report.err ] && fail "report: unexpected stderr: $(cat report.err)"

# --- JSON, checked against the plain C host --------------------------------
run json calc --json
expect_rc json 0
"$BUILD/examples/zyt_example_c" >c_host.txt || fail "zyt_example_c failed"
"$PY" - json.out c_host.txt <<'PYEOF' || fail "JSON does not match the C API"
import json, struct, sys
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
j = json.load(open(sys.argv[1]))
c = {k: float(v) for k, v in (l.split() for l in open(sys.argv[2]))}
r = j["reflections"][0]
mine = {"wavelength": j["wavelength"], "symmetry": j["symmetry"], "density": j["density"],
        "lattice_a": j["lattice"][0], "xr0": j["xr0"], "xi0": j["xi0"],
        "edge_energy": j["edge_energy"], "bragg_angle": r["bragg_angle"],
        "xrh_mod": r["xrh_mod"], "xrh_phase": r["xrh_phase"], "xid_mod": r["xid_mod"],
        "xid_phase": r["xid_phase"], "xiq_mod": r["xiq_mod"], "xiq_phase": r["xiq_phase"]}
bad = {k: (mine[k], c[k]) for k in c if f32(mine[k]) != f32(c[k])}
assert not bad, bad
assert j["code"] == "Si" and j["line"] == "Cu-Ka1" and j["ierr"] == 0 and j["messages"] == []
assert r["hkl"] == [4, 0, 0]
assert f32(j["delta"]) == f32(-j["xr0"] / 2) and f32(j["beta"]) == f32(j["xi0"] / 2)
PYEOF

# --- the same request through the Python module (not in sanitizer builds:
# Python cannot load sanitized libraries) -----------------------------------
if ! grep -q "ZYT_SANITIZE:BOOL=ON" "$BUILD/CMakeCache.txt" 2>/dev/null; then
  # Each request: the CLI's options, then the same as calc() keywords.
  while IFS='|' read -r args kwargs; do
    eval "set -- $args"
    run json2 calc "$@" --json
    expect_rc json2 0
    ZYT_LIB_DIR="$BUILD/lib" ZYT_DATA_DIR="$BUILD/share/zyt" PYTHONPATH="$SRC/python" \
      "$PY" - json2.out "$kwargs" <<'PYEOF' || fail "zyt calc $args: JSON does not match the Python module"
import json, math, struct, sys
import zyt
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
j = json.load(open(sys.argv[1]))
p = eval(f"zyt.calc({sys.argv[2]})").as_dict()
def same(a, b, path):
    if isinstance(a, dict):
        assert set(a) == set(b), (path, set(a) ^ set(b))
        for k in a:
            same(a[k], b[k], path + "." + k)
    elif isinstance(a, list):
        assert len(a) == len(b), path
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, f"{path}[{i}]")
    elif isinstance(a, float) or isinstance(b, float):
        # Library outputs are floats: equal as floats. Derived values: equal
        # to rounding.
        assert f32(a) == f32(b) or math.isclose(a, b, rel_tol=1e-12), (path, a, b)
    else:
        assert a == b, (path, a, b)
same(j, p, "")
PYEOF
  done <<'EOF2'
--code GaAs --hkl 1,1,1 --hkl 2,2,0 --hkl=-1,-1,-1 --energy 10|"GaAs", hkl=[(1, 1, 1), (2, 2, 0), (-1, -1, -1)], energy=10.0
--code Quartz --hkl 1,0,-1,1 --hkl 2,1,3 --line Mo-Ka1|"Quartz", hkl=[(1, 0, 1), (2, 1, 3)], line="Mo-Ka1"
--code KTP --hkl 2,0,0 --wave 1.2|"KTP", hkl=(2, 0, 0), wave=1.2
--code H2O --rho 1|"H2O", rho=1.0
--code Si --occup 50 --lattice 5.5 --hkl 1,1,1|"Si", occup=[50], lattice=[5.5], hkl=(1, 1, 1)
--code Si --hkl 1,1,1 --hkl 20,0,0 --hkl 2,0,0 --energy 8.048 --asym 3|"Si", hkl=[(1, 1, 1), (20, 0, 0), (2, 0, 0)], energy=8.048, asym=3
--code H2O --rho 1 --hkl 1,1,1 --energy 2|"H2O", rho=1.0, hkl=(1, 1, 1), energy=2
--code Quartz --hkl=-3,3,-2 --hkl 1,0,-1,1 --wave 0.7|"Quartz", hkl=[(-3, 3, -2), (1, 0, 1)], wave=0.7
EOF2
fi

# --- failures: message lines and code on stderr, nonzero status ------------
run formula calc --code H2O
[ "$(rc formula)" -ne 0 ] || fail "formula without density: status 0"
[ -s formula.out ] && fail "formula: stdout not empty"
printf '%s\n' "zyt: a chemical formula needs its density (g/cm^3)" \
  "The folowing structure parameters are required:" "Density" \
  "zyt: input incomplete, error code -2" | cmp -s - formula.err \
  || fail "formula: stderr is: $(cat formula.err)"

run absent calc --hkl 20,0,0
expect_rc absent 1
"$PY" - absent.err <<'PYEOF' || fail "absent reflection: stderr is: $(cat absent.err)"
import sys
lines = open(sys.argv[1]).read().split("\n")
# The plain reason first, then the library's lines as they stand.
assert lines[0] == "zyt: reflection (20 0 0): does not exist at this wavelength (\u03bb/2d = 2.836663)", lines
lines = lines[1:]
assert lines[0] == "W A R N I N G :", lines
assert lines[1] == "", lines            # blank line inside the block kept
assert lines[2] == "Reflex (20 0 0) does not exist for this wavelength:", lines
assert lines[3] == "wave/2d=  2.836663 > 1.", lines
assert lines[4] == "zyt: failed, error code 5", lines   # trailing blank line dropped
PYEOF

run unknown calc --code NoSuchThing
expect_rc unknown 1
expect_err unknown "structure code <NoSuchThing> not found"
expect_err unknown "error code 5"

# --- a warning of a successful request: stderr, status 0 ---------------------
# A copy of the data with As on the shell model, which has no answer this far
# below its edges (the shipped entries reach no such warning).
"$PY" "$SRC/tests/fixtures/shell_model/make_data.py" "$BUILD/share/zyt" shell \
  || fail "shell-model fixture not written"
run_shell() { local name=$1; shift; env ZYT="$WORK/shell/" "$ZYT" "$@" >"$name.out" 2>"$name.err"; echo $? >"$name.rc"; }
run_shell warn calc --code GaAs --energy 0.1
expect_rc warn 0
expect_out warn "Zero order"
run_shell warnjson calc --code GaAs --energy 0.1 --json
expect_rc warnjson 0
"$PY" - warn.err warnjson.out warnjson.err <<'PYEOF' || fail "warning: stderr is: $(cat warn.err)"
import json, sys
err = open(sys.argv[1]).read().split("\n")
assert err[0] == "zyt: warning:", err
assert err[1].startswith("CROSEC: too long wave for element <As"), err
messages = json.load(open(sys.argv[2]))["messages"]
band = "zyt: warning: outside the 4-40 keV band of the atom data: values are extrapolated"
assert messages == err[1:-2] and err[-2] == band, (messages, err)
assert open(sys.argv[3]).read().split("\n")[1:-2] == messages
PYEOF

# --- bad options: a usage line, status 2, never a crash ---------------------
while IFS= read -r args; do
  eval "set -- $args"
  run usage "$@"
  [ "$(rc usage)" = 2 ] || fail "zyt $args: status $(rc usage), expected 2"
  expect_err usage "usage: zyt"
done <<'EOF2'

calc --bogus
calc --code ABCDEFGHIJKLMNOPQRSTU
calc --line Cu-Ka12
calc --elem Si,Germa
calc --hkl 1,2
calc --hkl 1,1,1,1
calc --hkl a,b,c
calc --rho abc
calc --rho -1
calc --wave 0
calc --wave 1 --energy 8
calc --energy 1e-45
calc --lattice 1,2,3,4,5,6,7
calc --symmetry 9
calc --mode 6
calc --occup 1,1,1,1,1,1,1,1,1,1,1
list
list coord.dat
list coord --xkey 2
scan --code Si
scan --code Si --from 5
scan --code Si --from 5 --to 6 --points 0
frobnicate
EOF2

# --- listing -----------------------------------------------------------------
run wave list wave
expect_rc wave 0
grep -qx "Cu-Ka1" wave.out || fail "list wave lacks Cu-Ka1"
run atom list atom
grep -qx "Si" atom.out || fail "list atom lacks Si"
run coord list COORD
grep -qx "Si" coord.out || fail "list coord lacks Si"
run crystals list coord --ckey 1
run amorphous list coord --ckey -1
[ -s crystals.out ] && [ -s amorphous.out ] || fail "crystal/amorphous filters list nothing"
[ -z "$(comm -12 <(sort crystals.out) <(sort amorphous.out))" ] || fail "crystal and amorphous lists overlap"
run group list group
expect_rc group 0
[ -s group.out ] || fail "list group lists nothing"
run conflict list coord --xkey -1 --fkey 1
expect_rc conflict 1
expect_err conflict "Conflicting material selection filters specified,"
expect_err conflict "error code 200"

# --- scan ----------------------------------------------------------------------
run scan scan --code Si --hkl 4,0,0 --from 5 --to 30 --points 11 --out scan.csv
expect_rc scan 0
run point5 calc --code Si --hkl 4,0,0 --energy 5 --json
"$PY" - scan.csv point5.out <<'PYEOF' || fail "scan CSV"
import csv, json, struct, sys
f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
rows = list(csv.reader(open(sys.argv[1])))
head = rows[0]
# The names of the JSON and of Python's ScanResult.
assert head == ["energy", "wavelength", "xr0", "xi0", "delta", "beta", "edge_energy",
                "edge_element", "bragg_angle_4_0_0", "xrh_mod_4_0_0", "xrh_phase_4_0_0",
                "xid_mod_4_0_0", "xid_phase_4_0_0", "xiq_mod_4_0_0", "xiq_phase_4_0_0"], head
assert len(rows) == 12 and all(len(r) == len(head) for r in rows)
e = [float(r[0]) for r in rows[1:]]
assert abs(e[0] - 5) < 1e-5 and abs(e[-1] - 30) < 1e-5 and e == sorted(e)
first = dict(zip(head, rows[1]))
j = json.load(open(sys.argv[2]))
r = j["reflections"][0]
for col, val in [("wavelength", j["wavelength"]), ("xr0", j["xr0"]), ("xi0", j["xi0"]),
                 ("edge_energy", j["edge_energy"]), ("bragg_angle_4_0_0", r["bragg_angle"]),
                 ("xrh_mod_4_0_0", r["xrh_mod"]), ("xid_mod_4_0_0", r["xid_mod"]),
                 ("xiq_mod_4_0_0", r["xiq_mod"]), ("xrh_phase_4_0_0", r["xrh_phase"])]:
    assert f32(float(first[col])) == f32(val), (col, first[col], val)
assert first["edge_element"] == j["edge_element"]
PYEOF
run lowscan scan --code Si --hkl 4,0,0 --hkl 1,1,1 --wave-from 6 --wave-to 5 --points 2
expect_rc lowscan 0
"$PY" - lowscan.out <<'PYEOF' || fail "scan with an absent reflection: $(cat lowscan.out)"
import csv, sys
rows = list(csv.reader(open(sys.argv[1])))
assert len(rows) == 3
for r in rows[1:]:
    assert r[8:15] == [""] * 7, r      # 400 does not exist at 5-6 Angstrom
    assert float(r[15]) > 0, r         # 111 does
PYEOF

# A range whose far end has no 32-bit wavelength is refused before any row.
for range in "--from 5 --to 1e-45" "--wave-from 1e-50 --wave-to 1"; do
  eval "set -- $range"
  run badrange scan --code Si --points 3 "$@"
  expect_rc badrange 2
  expect_err badrange "the scan range gives wavelengths outside the 32-bit range"
  [ -s badrange.out ] && fail "scan $range: rows written before the refusal"
done

# --- the installed program finds its installed data -------------------------
: "${ZYT_INSTALL_LIBDIR:=lib}"
cmake --install "$BUILD" --prefix "$WORK/prefix" >install.log 2>&1 || fail "install: $(cat install.log)"
for f in bin/zyt "$ZYT_INSTALL_LIBDIR/libzyt.so" "$ZYT_INSTALL_LIBDIR/libzyt_list.so" include/zyt.h share/zyt/coord.zyt \
         share/zyt/atom.zyt share/zyt/wave.zyt share/zyt/group.zyt; do
  [ -e "$WORK/prefix/$f" ] || fail "install lacks $f"
done
mkdir -p elsewhere
(cd elsewhere && env -u ZYT "$WORK/prefix/bin/zyt" calc --json >../installed.out 2>../installed.err)
[ $? = 0 ] || fail "installed zyt: $(cat installed.err)"
"$PY" -c 'import json,sys; a=json.load(open(sys.argv[1])); b=json.load(open(sys.argv[2])); assert a==b' \
  installed.out json.out || fail "installed zyt differs from the build's"
(cd elsewhere && ZYT=/nonexistent/ "$WORK/prefix/bin/zyt" calc >../baddir.out 2>../baddir.err)
st=$?
[ $st -ne 0 ] && [ $st -lt 128 ] || fail "installed zyt with a wrong ZYT: status $st"

if [ $FAILS -ne 0 ]; then
  echo "$FAILS check(s) failed"
  exit 1
fi
echo "cli: all checks passed"
