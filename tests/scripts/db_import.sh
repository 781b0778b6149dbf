#!/usr/bin/env bash
# Databases of one's own: zyt db init, add (CIF import) and show, the program
# pointed at them with --db and ZYT, and every refusal leaving coord.zyt as
# it was. Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
# $ZYT names the program here; the program itself must not see it as its
# database directory.
export -n ZYT
unset ZYT_DATA_DIR

enter_work_dir
cp "$SRC"/tests/fixtures/cif/*.cif .

# expect_file NAME.out|NAME.err TEXT: the whole file is TEXT.
expect_file() {
  [ "$(cat "$1")" = "$2" ] || fail "$1: got
$(cat "$1")
expected
$2"
}

# --- the build keeps the program's data out of bin/ --------------------------
for f in coord.zyt atom.zyt wave.zyt group.zyt; do
  [ -e "$BUILD/bin/$f" ] && fail "bin/$f exists: it would be read before --db and ZYT"
  cmp -s "$BUILD/share/zyt/$f" "$SRC/data/$f" || fail "share/zyt/$f is not the shipped file"
done

# --- init --------------------------------------------------------------------
run init db init mydb
expect_rc init 0
expect_file init.out "Database in mydb: coord.zyt atom.zyt wave.zyt group.zyt"
for f in coord.zyt atom.zyt wave.zyt group.zyt; do
  cmp -s "mydb/$f" "$SRC/data/$f" || fail "db init: mydb/$f is not the shipped file"
done
echo "; mine" >>mydb/wave.zyt
cp mydb/wave.zyt wave.before
run init2 db init mydb
expect_rc init2 1
expect_file init2.err "zyt: mydb already holds coord.zyt, atom.zyt, wave.zyt, group.zyt; --force replaces them"
cmp -s mydb/wave.zyt wave.before || fail "a refused db init changed mydb/wave.zyt"
run init3 db init mydb --force
expect_rc init3 0
cmp -s mydb/wave.zyt "$SRC/data/wave.zyt" || fail "db init --force did not replace mydb/wave.zyt"

# --- the example of the README -------------------------------------------------
run add_rutile db add mydb rutile.cif --code MyRutile
expect_rc add_rutile 0
expect_file add_rutile.out "Added MyRutile to mydb/coord.zyt: Tetragonal, 2 components, 6 atoms in the cell
Density 4.2482 g/cm^3 computed, 4.25 g/cm^3 in the CIF (-0.04 %)
Measured at 295 K; the B values hold as given at any sample temperature"
[ -s add_rutile.err ] && fail "db add rutile: unexpected stderr: $(cat add_rutile.err)"
run calc_rutile --db mydb calc --code MyRutile --hkl 1,1,0
expect_rc calc_rutile 0
grep -q "Reflection (1 1 0)" calc_rutile.out || fail "calc MyRutile: no reflection 110"
rho=$(sed -n 's/^  density *\([0-9.]*\) g\/cm^3$/\1/p' calc_rutile.out)
"$PY" -c "import sys; sys.exit(abs(float('$rho') / 4.25 - 1) > 0.01)" ||
  fail "calc MyRutile: density '$rho' is not within 1 % of the CIF's 4.25"
# The entry written is the one db show prints.
run show_rutile db show rutile.cif --code MyRutile
expect_rc show_rutile 0
lines=$(wc -l <show_rutile.out)
tail -n "$lines" mydb/coord.zyt | cmp -s - show_rutile.out || fail "db show differs from the entry db add wrote"
# B = 8 pi^2 U as measured, with T0 = 0: it holds at whatever sample
# temperature the library has taken.
grep -qx "Ti   1 0.521115 0" show_rutile.out || fail "rutile: Ti line is not B = 8 pi^2 U with T0 = 0"
grep -qx "2 3 4.25" show_rutile.out || fail "rutile: first data line"

# --- every fixture imports and computes, into a database without the shipped
# structures (those leave little of the structure index) ------------------------
run init_empty db init own --empty
expect_rc init_empty 0
[ "$(grep -c '^#' own/coord.zyt)" = 0 ] || fail "db init --empty: own/coord.zyt holds entries"
cmp -s own/atom.zyt "$SRC/data/atom.zyt" || fail "db init --empty: own/atom.zyt is not the shipped file"
while read -r file code line; do
  run "add_$code" db add own "$file" --code "$code"
  expect_rc "add_$code" 0
  grep -qxF "Added $code to own/coord.zyt: $line" "add_$code.out" ||
    fail "db add $file: got $(head -1 "add_$code.out"), expected $line"
  [ -s "add_$code.err" ] && fail "db add $file: unexpected stderr: $(cat "add_$code.err")"
done <<'EOF'
si.cif MySi Cubic, 1 component, 8 atoms in the cell
nacl.cif MyNaCl Cubic, 2 components, 8 atoms in the cell
corundum.cif MyCorundum Hexagonal/Threegonal, 2 components, 30 atoms in the cell
baddeleyite.cif MyZrO2 Monoclinic, 2 components, 12 atoms in the cell
corundum_rhombohedral.cif MyCorundumR Threegonal(Rhombohedral), 2 components, 10 atoms in the cell
mixed_temperature.cif MyCold Cubic, 2 components, 8 atoms in the cell
EOF
# The block name is the default code.
run add_block db add own nacl.cif
expect_rc add_block 0
grep -q "^Added rocksalt to own/coord.zyt" add_block.out || fail "db add without --code: $(cat add_block.out)"

# Si and NaCl give the shipped entries' numbers; sapphire is corundum.
while read -r shipped mine; do
  run "ref_$shipped" calc --code "$shipped" --json
  run "new_$mine" --db own calc --code "$mine" --json
  expect_rc "new_$mine" 0
  "$PY" - "ref_$shipped.out" "new_$mine.out" <<'PYEOF' || fail "$mine: xr0, xi0 differ from the shipped $shipped"
import json, sys
a, b = (json.load(open(f)) for f in sys.argv[1:3])
for k in ("xr0", "xi0", "density"):
    assert abs(a[k] - b[k]) <= 1e-6 * abs(a[k]), (k, a[k], b[k])
assert a["symmetry"] == b["symmetry"] and a["lattice"] == b["lattice"], (a["lattice"], b["lattice"])
PYEOF
done <<'EOF'
Si MySi
NaCl MyNaCl
Sapphire MyCorundum
EOF

# The rhombohedral cell is the hexagonal one: the same material to rounding.
run new_r --db own calc --code MyCorundumR --json
"$PY" - ref_Sapphire.out new_r.out <<'PYEOF' || fail "MyCorundumR differs from the shipped Sapphire"
import json, sys
a, b = (json.load(open(f)) for f in sys.argv[1:3])
assert b["symmetry"] == 4, b["symmetry"]
for k in ("xr0", "xi0", "density"):
    assert abs(a[k] - b[k]) <= 1e-4 * abs(a[k]), (k, a[k], b[k])
PYEOF

# A density more than 1 % from the CIF's is a warning; the entry stays.
run dense db add own density_off.cif
expect_rc dense 0
expect_file dense.out "Added dense_rocksalt to own/coord.zyt: Cubic, 2 components, 8 atoms in the cell
Density 2.1635 g/cm^3 computed, 2.3 g/cm^3 in the CIF (-5.93 %)
B = 0 A^2 for sites Na1, Cl1: the CIF gives no displacements for them (--b sets another value)"
expect_file dense.err "zyt: warning: the computed density differs from the CIF's by more than 1 %; check the sites and occupancies"
grep -q "^#dense_rocksalt$" own/coord.zyt || fail "density_off: the entry was not kept"

# --- ZYT and --db choose the database; without them, the shipped one -----------
ZYT_PROGRAM=$ZYT
(export ZYT=own; "$ZYT_PROGRAM" calc --code MyNaCl >env.out 2>env.err)
[ $? = 0 ] || fail "ZYT=own zyt calc --code MyNaCl: $(cat env.err)"
run shipped calc --code MyNaCl
expect_rc shipped 1
grep -q "but element <My> not found" shipped.err || fail "the shipped database knows MyNaCl: $(cat shipped.err)"
run nodir --db nosuchdir calc
expect_rc nodir 1
expect_file nodir.err "zyt: database directory nosuchdir: no such directory"
# Files beside the program are read first: --db refuses rather than lie.
mkdir -p beside/bin
cp "$ZYT" beside/bin/zyt
cp "$SRC/data/coord.zyt" beside/bin/
beside/bin/zyt --db mydb calc >beside.out 2>beside.err
[ $? = 1 ] || fail "--db with database files beside the program: not refused"
expect_file beside.err "zyt: database files lie beside the program in $WORK/beside/bin and are read before any other directory; remove them to use mydb"

# The installed program takes --db and ZYT as the build's does.
cmake --install "$BUILD" --prefix "$WORK/prefix" >install.log 2>&1 || fail "install: $(cat install.log)"
"$WORK/prefix/bin/zyt" --db own calc --code MyNaCl >inst_db.out 2>inst_db.err || fail "installed zyt --db own: $(cat inst_db.err)"
(export ZYT=own; "$WORK/prefix/bin/zyt" calc --code MyNaCl >inst_env.out 2>inst_env.err) || fail "installed ZYT=own zyt: $(cat inst_env.err)"
"$WORK/prefix/bin/zyt" calc --code Si >inst_shipped.out 2>inst_shipped.err || fail "installed zyt: $(cat inst_shipped.err)"

# Imports into one directory at once take turns: none is lost.
"$ZYT" db init par --empty >/dev/null
for i in 1 2 3 4 5 6 7 8; do "$ZYT" db add par nacl.cif --code "P$i" >"par$i.out" 2>&1 & done
wait
[ "$(grep -c '^#P' par/coord.zyt)" = 8 ] || fail "8 imports at once: $(grep -c '^#P' par/coord.zyt) entries written"

# --- refusals: a clear message, DIR/coord.zyt unchanged -------------------------
# 193 distinct operations (pure translations): more than any space group has.
{
  printf 'data_many\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\nloop_\n_symmetry_equiv_pos_as_xyz\n'
  for i in $(seq 0 192); do echo "x+$((i % 24))/24,y+$((i / 24))/24,z"; done
  printf 'loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0 0 0\n'
} >refuse_many_ops.cif
# 201 sites in P 1: more atoms than an entry holds, refused before expanding.
{
  printf 'data_sites\n_cell_length_a 50\n_cell_length_b 50\n_cell_length_c 50\n'
  printf "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
  for i in $(seq 201); do echo "C$i 0.$i 0 0"; done
} >refuse_many_sites.cif
cp mydb/coord.zyt coord.before
cp own/coord.zyt own.before
while IFS='|' read -r name dir args message; do
  eval "set -- $args"
  run "$name" db add "$dir" "$@"
  expect_rc "$name" 1
  expect_file "$name.err" "$message"
  [ -s "$name.out" ] && fail "$name: stdout: $(cat "$name.out")"
  cmp -s mydb/coord.zyt coord.before || fail "$name: mydb/coord.zyt changed"
  cmp -s own/coord.zyt own.before || fail "$name: own/coord.zyt changed"
  cp coord.before mydb/coord.zyt
  cp own.before own/coord.zyt
done <<'EOF'
components|own|refuse_components.cif|zyt: refuse_components.cif: 11 components (atoms of one element, displacement and occupancy, at most 20 positions each); an entry holds at most 10
atoms|own|refuse_atoms.cif|zyt: refuse_atoms.cif: more than 200 atoms in the cell (from site Fe2 on); an entry holds at most 10 components of 20 positions
split|own|refuse_split.cif|zyt: refuse_split.cif: 11 components (atoms of one element, displacement and occupancy, at most 20 positions each); an entry holds at most 10
long_code|own|refuse_long_code.cif|zyt: refuse_long_code.cif: code 'silicon_at_room_temperature' is longer than 20 characters
long_option|own|si.cif --code ABCDEFGHIJKLMNOPQRSTU|zyt: si.cif: code 'ABCDEFGHIJKLMNOPQRSTU' is longer than 20 characters
present|mydb|refuse_present.cif|zyt: refuse_present.cif: code 'Si' is already in mydb/coord.zyt; --code gives the entry another name
present_mine|own|si.cif --code MySi|zyt: si.cif: code 'MySi' is already in own/coord.zyt; --code gives the entry another name
element|own|refuse_element.cif|zyt: refuse_element.cif: element Pu (sites Pu1) is not in own/atom.zyt
no_coordinates|own|refuse_no_coordinates.cif|zyt: refuse_no_coordinates.cif: the atom sites have no coordinates (_atom_site_fract_x, _y, _z hold no numbers)
many_sites|own|refuse_many_sites.cif|zyt: refuse_many_sites.cif: 201 atom sites; an entry holds at most 10 components of 20 positions
many_ops|own|refuse_many_ops.cif|zyt: refuse_many_ops.cif: more than 192 symmetry operations: no space group in a conventional cell has as many
not_a_group|own|refuse_not_a_group.cif|zyt: refuse_not_a_group.cif: the symmetry operations do not form a group
negative_b|own|si.cif --code NegB --b -0.5|zyt: si.cif: --b -0.5: a Debye-Waller B is a number of square Angstrom, 0 or more
no_cell|own|refuse_no_cell.cif|zyt: refuse_no_cell.cif: no unit cell (_cell_length_a is missing)
no_sites|own|refuse_no_sites.cif|zyt: refuse_no_sites.cif: no atom sites (_atom_site_fract_x, _y, _z)
space_group|own|refuse_space_group.cif|zyt: refuse_space_group.cif: unknown space group F m -5 m
axis_c|own|refuse_unique_axis_c.cif|zyt: refuse_unique_axis_c.cif: monoclinic cell with unique axis c (gamma 99.23): an entry holds beta only; give the cell with unique axis b
no_file|own|missing.cif|zyt: missing.cif: cannot be read
block|own|nacl.cif --block other|zyt: nacl.cif: no data block other (it holds rocksalt)
no_db|nosuchdb|nacl.cif|zyt: nosuchdb/coord.zyt: cannot be read (no such file)
EOF

# An entry that the library cannot compute is taken out again; the failure
# names the CIF's sites behind the components and what the entry left out.
# (Here the database's atom.zyt cannot be read for sodium.)
mkdir broken
cp own/coord.zyt own/wave.zyt own/group.zyt broken/
sed 's/^11 22.9898 0.968$/11 weight 0.968/' own/atom.zyt >broken/atom.zyt
cp broken/coord.zyt broken.before
run broken db add broken nacl.cif --code NaBroken
expect_rc broken 1
expect_file broken.err " \"$(cd broken && pwd)/atom.zyt\"

 - read error at element <Na  >
zyt: computing NaBroken failed, error code 3
zyt: nacl.cif: the entry's components: Na (sites Na1), Cl (sites Cl1)
zyt: nacl.cif: left out: the ionic charges (Cl-, Na+): atom.zyt holds neutral atoms
zyt: NaBroken was not added; broken/coord.zyt is as it was"
cmp -s broken/coord.zyt broken.before || fail "broken atom.zyt: broken/coord.zyt changed"

# A mineral-database file names its block "global": the second one is
# refused with a hint to --code, and --code takes it in.
run global1 db add own halite_global.cif
expect_rc global1 0
run global2 db add own halite_global.cif
expect_rc global2 1
expect_file global2.err "zyt: halite_global.cif: code 'global' is already in own/coord.zyt; --code gives the entry another name"
run global3 db add own halite_global.cif --code Halite2
expect_rc global3 0

# --- displacements, settings, images, large components ----------------------
# U_iso as given, B_eq from U_ij, B = 0 (or --b) for a site without any; the
# output and the entry's comments say which sites got what.
run perovskite db add own perovskite_displacements.cif
expect_rc perovskite 0
expect_file perovskite.out "Added srtio3 to own/coord.zyt: Cubic, 3 components, 5 atoms in the cell
Density 5.1166 g/cm^3 computed (the CIF gives none)
B from the U_ij (B_eq) for site Ti1
B = 0 A^2 for site O1: the CIF gives no displacements for it (--b sets another value)
Measured at 295 K; the B values hold as given at any sample temperature"
run perovskite_b db show perovskite_displacements.cif --b 0.35
expect_rc perovskite_b 0
expect_file perovskite_b.out "#srtio3
; imported from perovskite_displacements.cif, block srtio3
; P m -3 m; density 5.1167 from the cell
; B from the U_ij (B_eq) for site Ti1
; B = 0.35 A^2 for site O1: the CIF gives no displacements for it (--b sets
; another value)
; Measured at 295 K; the B values hold as given at any sample temperature
3 1 5.1167
3.905
Sr   1 0.631655 0
  1     1.00000
0.000000 0.000000 0.000000
Ti   1 0.394784 0
  1     1.00000
0.500000 0.500000 0.500000
O    1 0.35 0
  3     1.00000
0.000000 0.500000 0.500000
0.500000 0.000000 0.500000
0.500000 0.500000 0.000000"
# Centring written as negative fractions is the R centring of the tables.
run centring db show centring_negative.cif --code Bi
run centring_name db show centring_by_name.cif --code Bi
expect_rc centring 0
diff <(sed 1,3d centring.out) <(sed 1,3d centring_name.out) >/dev/null ||
  fail "centring_negative: the entry differs from the one the group's name gives"
# Valid operations in a setting the tables do not hold expand the sites.
run shifted db add own quartz_origin_shifted.cif
expect_rc shifted 0
expect_file shifted.out "Added quartz_shifted to own/coord.zyt: Hexagonal/Threegonal, 2 components, 9 atoms in the cell
Density 2.6485 g/cm^3 computed (the CIF gives none)
Non-standard setting (Hexagonal/Threegonal): the CIF's 6 symmetry operations expand the sites"
# Images 0.001 apart are one atom; more than 20 positions of one element
# are split into components of at most 20.
run images db add own images_three_decimals.cif
expect_rc images 0
expect_file images.out "Added three_decimals to own/coord.zyt: Hexagonal/Threegonal, 1 component, 6 atoms in the cell
Density 3.2124 g/cm^3 computed (the CIF gives none)"
run split db add own split_positions.cif
expect_rc split 0
expect_file split.out "Added general to own/coord.zyt: Cubic, 3 components, 48 atoms in the cell
Density 69.5497 g/cm^3 computed (the CIF gives none)"
cp own/coord.zyt own.before

# A full structure index takes no more.
mkdir full
cp mydb/atom.zyt full/
for i in $(seq 200); do printf '#E%03d\n1 1 2.0\n5.0\nSi\n  1     1.00000\n0 0 0\n' "$i"; done >full/coord.zyt
cp full/coord.zyt full.before
run full db add full nacl.cif
expect_rc full 1
expect_file full.err "zyt: full/coord.zyt is full: the structure index takes at most 200 entries (zyt db remove takes one out; zyt db init --only or --group starts from a part of the shipped file)"
cmp -s full/coord.zyt full.before || fail "full: full/coord.zyt changed"
# One fewer has room for the new entry, which then computes.
"$PY" -c "import sys; t = open('full/coord.zyt').read().split('#E200')[0]; open('full/coord.zyt', 'w').write(t)"
run room db add full nacl.cif
expect_rc room 0

# --- room: db remove, db init --only and --group --------------------------------
run remove db remove full E007
expect_rc remove 0
expect_file remove.out "Removed E007 from full/coord.zyt"
[ "$(grep -c '^#' full/coord.zyt)" = 199 ] || fail "db remove: $(grep -c '^#' full/coord.zyt) entries left"
grep -q '^#E007$' full/coord.zyt && fail "db remove: E007 is still there"
grep -A6 '^#E006$' full/coord.zyt | sed -n 7p | grep -qx '#E008' || fail "db remove: E006 is not followed by E008"
run remove_again db remove full E007
expect_rc remove_again 1
expect_file remove_again.err "zyt: code 'E007' is not in full/coord.zyt"
run remove_mine db remove mydb MyRutile
expect_rc remove_mine 0
cmp -s mydb/coord.zyt "$SRC/data/coord.zyt" || fail "db remove MyRutile: mydb/coord.zyt is not the shipped file again"
# A shipped entry goes out of group.zyt's groups too.
run remove_ge db remove mydb Ge
expect_rc remove_ge 0
grep -qx 'Ge' mydb/group.zyt && fail "db remove Ge: group.zyt still names Ge"
grep -qx 'Si' mydb/group.zyt || fail "db remove Ge: group.zyt lost Si"

run only db init part --only Si,GaAs,Sapphire
expect_rc only 0
[ "$(grep '^#' part/coord.zyt | tr '\n' ' ')" = "#Si #GaAs #Sapphire " ] || fail "db init --only: $(grep '^#' part/coord.zyt)"
"$PY" - part/group.zyt <<'PYEOF' || fail "db init --only: group.zyt names codes part/coord.zyt lacks"
import sys
members = [l.strip() for l in open(sys.argv[1]) if l.strip() and l[0] not in "#;"]
assert set(members) == {"Si", "GaAs", "Sapphire"}, set(members)
PYEOF
run only_calc --db part calc --code GaAs --hkl 1,1,1
expect_rc only_calc 0
run exclusive db init x3 --empty --only Si
expect_rc exclusive 2
[ -e x3/coord.zyt ] && fail "db init --empty --only: x3/coord.zyt was written"
run group db init halides --group Halides
expect_rc group 0
[ "$(grep -c '^#' halides/coord.zyt)" = 12 ] || fail "db init --group Halides: $(grep -c '^#' halides/coord.zyt) entries"
run group_calc --db halides calc --code CsI
expect_rc group_calc 0
while IFS='|' read -r name args message; do
  eval "set -- $args"
  run "$name" db init "$@"
  expect_rc "$name" 1
  expect_file "$name.err" "$message"
  [ -e "$1/coord.zyt" ] && fail "$name: $1/coord.zyt was written"
done <<'EOF'
only_unknown|x1 --only Si,Nope|zyt: --only: code 'Nope' is not in the shipped coord.zyt
group_unknown|x2 --group Nope|zyt: --group Nope: the shipped group.zyt has no such group (it holds Elements, Semicond, Metals, Oxides, Halides, Analysers, Substrates, Standards, Scintill, Detectors, Windows, Glasses, Films, Carbon, Polymers, Gases, Biological, Crystals, Amorphous)
EOF

# db show writes nothing.
run show db show corundum.cif
expect_rc show 0
cmp -s own/coord.zyt own.before || fail "db show changed own/coord.zyt"
for d in mydb own full; do
  ls -A "$d" | grep -q '^\.' && fail "a temporary file was left in $d: $(ls -A "$d")"
done

if [ $FAILS -ne 0 ]; then
  echo "$FAILS check(s) failed"
  exit 1
fi
echo "db_import: all checks passed"
