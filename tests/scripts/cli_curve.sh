#!/usr/bin/env bash
# zyt curve and zyt reflections: the three outputs carry the same figures,
# refusals come with their reasons, and the list holds what the crystal has.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"

enter_work_dir
unset ZYT_DATA_DIR

# --- zyt curve ----------------------------------------------------------------
run si333 curve --code Si --hkl 3,3,3 --energy 8.048 --json
expect_rc si333 0
run si333csv curve --code Si --hkl 3,3,3 --energy 8.048 --csv
expect_rc si333csv 0
run si333txt curve --code Si --hkl 3,3,3 --energy 8.048
expect_rc si333txt 0
"$PY" - si333.out si333csv.out si333txt.out <<'PY' || fail "curve outputs disagree"
import json, sys, csv
j = json.load(open(sys.argv[1]))
rows = list(csv.DictReader(open(sys.argv[2])))
assert len(rows) == len(j["angle_urad"]) == len(j["reflectivity"]) == 501, len(rows)
assert all(abs(float(r["reflectivity"]) - v) <= 1e-9 * max(v, 1e-30) for r, v in zip(rows, j["reflectivity"]))
assert 0.8 < j["peak_reflectivity"] < 1 and j["dispersion"] == "first-order"
assert 8 < j["fwhm_urad"] < 12 and 10 < j["centre_offset_urad"] < 20, j
text = open(sys.argv[3]).read()
assert "  peak reflectivity      %.6g\n" % j["peak_reflectivity"] in text, text
PY

# An energy curve of an asymmetric Si 111 cut, pi polarisation.
run e111 curve --code Si --hkl 1,1,1 --energy 8.048 --asym 5 --scan energy --polarisation pi --json
expect_rc e111 0
"$PY" - e111.out <<'PY' || fail "energy curve"
import json, sys
j = json.load(open(sys.argv[1]))
assert "energy_ev" in j and "fwhm_ev" in j and j["polarisation"] == "pi", sorted(j)
assert 0.3 < j["fwhm_ev"] < 3 and -1 < j["asymmetry_factor"] < 0, j["fwhm_ev"]
PY

# A Laue plate and the grazing cut that takes the quartic.
run laue curve --code Si --hkl 2,2,0 --energy 20 --geometry laue --thickness 100 --json
expect_rc laue 0
run graze curve --code Si --hkl 1,1,1 --energy 8.048 --asym 14.2 --json
expect_rc graze 0
"$PY" - laue.out graze.out <<'PY' || fail "laue or grazing curve"
import json, sys
laue, graze = (json.load(open(f)) for f in sys.argv[1:])
assert laue["geometry"] == "laue" and laue["thickness_um"] == 100 and max(laue["transmission"]) > 0
assert graze["dispersion"] == "exact" and 150 < graze["fwhm_urad"] < 200, graze["fwhm_urad"]
PY

run forbidden curve --code Si --hkl 2,0,0
expect_rc forbidden 1
expect_err_line forbidden "zyt: reflection (2 0 0): forbidden (structure factor ≈ 0)"
run noexist curve --code Si --hkl 9,9,9
expect_rc noexist 1
expect_err noexist "zyt: reflection (9 9 9): does not exist at this wavelength"
run two curve --code Si --hkl 1,1,1 --hkl 2,2,0
expect_rc two 2
expect_err_line two "zyt: --hkl: a curve takes exactly one reflection"
run lauethick curve --code Si --hkl 2,2,0 --geometry laue
expect_rc lauethick 2
expect_err_line lauethick "zyt: --thickness: a Laue-case curve needs the thickness of the plate"
run nomat curve --code Nope --hkl 1,1,1
expect_rc nomat 1

# --- zyt reflections ------------------------------------------------------------
run gaas reflections --code GaAs --line Cu-Ka1 --sort strength --json
expect_rc gaas 0
run gaascsv reflections --code GaAs --line Cu-Ka1 --sort strength --csv
expect_rc gaascsv 0
"$PY" - gaas.out gaascsv.out <<'PY' || fail "reflection list"
import json, sys, csv
j = json.load(open(sys.argv[1]))
rows = list(csv.DictReader(open(sys.argv[2])))
refl = j["reflections"]
assert len(rows) == len(refl) > 20
xrh = [r["xrh_mod"] for r in refl]
assert xrh == sorted(xrh, reverse=True)
assert refl[0]["strongest"] and sum(r["strongest"] for r in refl) == 1
# zinc blende: 200 is weak but allowed, 100 and 110 are absent
hkls = {tuple(r["hkl"]): r for r in refl}
assert (2, 0, 0) in hkls and not hkls[(2, 0, 0)]["forbidden"]
assert all(r["forbidden"] for r in refl if sorted(map(abs, r["hkl"])) in ([0, 0, 1], [0, 1, 1]))
assert int(rows[0]["count"]) == refl[0]["count"]
PY
run amorph reflections --code H2O --rho 1
expect_rc amorph 1
expect_err_line amorph "zyt: an amorphous material has no reflections"
run withhkl reflections --code Si --hkl 1,1,1
expect_rc withhkl 2

# --- what zyt calc derives where the first-order formulas fail ---------------
# Grazing incidence (0.021 degrees): width and shift from the exact curve.
run graze_calc calc --code Si --hkl 1,1,1 --energy 8.048 --asym 14.2
expect_rc graze_calc 0
expect_out graze_calc "  note                   grazing incidence or exit: width and shift from the exact curve (its FWHM and centre)"
grep -qE "^  Darwin width sigma     16[0-9]\.[0-9] urad" graze_calc.out || fail "grazing width: $(grep Darwin graze_calc.out)"
# Near backscattering: the host's angle, finite dE/E and extinction length.
run back calc --code Si --hkl 8,8,0 --energy 12.915
expect_rc back 0
expect_out back "  Bragg angle (host)     89.276957 degrees, from d and the wavelength"
grep -qE "^  dE/E sigma, pi         [0-9.]+e-07" back.out || fail "backscattering dE/E: $(grep dE/E back.out)"
# pi at 2theta = 90 degrees: no width where absorption outweighs the reflection.
run pi90 calc --code Si --hkl 4,0,0 --energy 6.456986
expect_rc pi90 0
expect_out pi90 "  Darwin width pi        -"
expect_out pi90 "  note                   pi: C|chih| below xi0: absorption outweighs the reflection"
# Every report gives the curve's FWHM beside the total-reflection width.
run fwhm calc --code Si --hkl 1,1,1 --energy 8.048 --asym 5
grep -qE "^  curve FWHM sigma       [0-9.]+ urad, peak 0\.[0-9]+$" fwhm.out || fail "curve FWHM: $(cat fwhm.out)"
grep -qE "^  exit width sigma       [0-9.]+ urad" fwhm.out || fail "exit width: $(cat fwhm.out)"

[ "$FAILS" = 0 ] || exit 1
echo "cli_curve: all checks passed"
