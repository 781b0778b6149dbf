#!/usr/bin/python3
"""Debye-Waller factors of the shipped crystals, in the files and through
the library (the zyt program of the build, with --db).

  debye_waller.py SRC BUILD

- Every component of every crystal has its B at 293 K (from its component
  line or from its element's entry of atom.zyt) at the one sample
  temperature 293 K; compounds lie in 0.05 - 3 A^2 (6 for hydrogen and for
  organic crystals); element crystals too, except the soft ones named below
  with their source.
- On reflections where every atom of the cell scatters in phase, the
  effective B, -ln(|xrh| / |xrh| at B = 0) / s^2 with a copy of the data
  whose every B is 0, lies between the smallest and the largest B of the
  crystal's components: the library applies the data as written.
- |xrh| at B = 0 against python3-xraylib's structure factors (f0 + f',
  Debye-Waller factor 1) on xraylib's own structures: within 3 %.
- Spot checks of B against published room-temperature values, and the
  Darwin width of LiF 200 at 8.048 keV against the one that a published
  B gives.
- docs/materials.md lists the B of every crystal as make_coord.py does.
"""
import itertools
import json
import math
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import db_checks  # noqa: E402
import db_computes  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import debye_waller_effect  # noqa: E402

R0 = 2.8179403262e-5  # classical electron radius, A
HC = 12.3984198       # keV A
ROOM = 293.0
failures = []


def fail(msg):
    failures.append(msg)


# Element crystals whose B at 293 K lies above 3 A^2, with its source.
SOFT_ELEMENTS = {
    "Li": (4.254, "Debye temperature 344 K of Li metal, C. Kittel, Introduction to Solid "
                  "State Physics, 8th ed."),
    "Na": (5.913, "Debye temperature 158 K of Na metal, Kittel"),
    "K": (10.43, "Debye temperature 91 K of K metal, Kittel"),
    "Se": (5.277, "Debye temperature 90 K of trigonal Se, Kittel (a low-temperature "
                  "value: the measured B of Se at 293 K is lower)"),
}
ORGANIC = {"PET"}

# Published room-temperature B (A^2): crystal, element, B, relative
# tolerance, reference.  The values are those of the cited tables as
# quoted from memory in coord.zyt's comments; the tolerance covers their
# spread between refinements.
SPOT_CHECKS = [
    ("Si", "Si", 0.4632, 0.02, "V. F. Sears and S. A. Shelley, Acta Cryst. A47 (1991) 441"),
    ("Ge", "Ge", 0.565, 0.05, "Sears and Shelley (1991)"),
    ("Diamond", "C", 0.14, 0.20, "H. X. Gao and L.-M. Peng, Acta Cryst. A55 (1999) 926, "
                                 "about 0.14 at 293 K"),
    ("GaAs", "Ga", 0.67, 0.10, "A. W. Stevenson, Acta Cryst. A50 (1994) 621"),
    ("GaAs", "As", 0.60, 0.10, "Stevenson (1994)"),
    ("LiF", "Li", 0.95, 0.10, "B. T. M. Willis and A. W. Pryor, Thermal Vibrations in "
                              "Crystallography (1975)"),
    ("LiF", "F", 0.75, 0.10, "Willis and Pryor (1975)"),
    ("NaCl", "Na", 1.60, 0.10, "Willis and Pryor (1975)"),
    ("NaCl", "Cl", 1.20, 0.10, "Willis and Pryor (1975)"),
    ("KCl", "K", 1.80, 0.10, "Willis and Pryor (1975)"),
    ("KCl", "Cl", 1.70, 0.10, "Willis and Pryor (1975)"),
    ("MgO", "Mg", 0.31, 0.10, "S. Sasaki, K. Fujino and Y. Takeuchi, Proc. Japan Acad. "
                              "55B (1979) 43"),
    ("MgO", "O", 0.34, 0.10, "Sasaki, Fujino and Takeuchi (1979)"),
    ("Sapphire", "Al", 0.20, 0.10, "P. Lewis, D. Schwarzenbach and H. D. Flack, Acta "
                                   "Cryst. A38 (1982) 733"),
    ("Sapphire", "O", 0.24, 0.10, "Lewis, Schwarzenbach and Flack (1982)"),
    ("Quartz", "Si", 0.52, 0.10, "L. Levien, C. T. Prewitt and D. J. Weidner, Am. "
                                 "Mineral. 65 (1980) 920"),
    ("Quartz", "O", 1.05, 0.10, "Levien, Prewitt and Weidner (1980)"),
]

# LiF 200 at 8.048 keV: the Darwin width (sigma) must be that of B = 0
# times the Debye-Waller factor of a published refinement, within 5 %.
LIF_B = {"Li": 0.95, "F": 0.75}  # Willis and Pryor (1975), room temperature

# Our code -> xraylib's crystal, and the reflections compared at Cu-Ka1.
XRAYLIB = [
    ("Si", "Si", ["1,1,1", "2,2,0", "4,0,0", "3,1,1"]),
    ("Ge", "Ge", ["1,1,1", "2,2,0", "4,0,0"]),
    ("Diamond", "Diamond", ["1,1,1", "2,2,0", "4,0,0"]),
    ("GaAs", "GaAs", ["1,1,1", "2,0,0", "2,2,0", "4,0,0"]),
    ("InSb", "InSb", ["1,1,1", "2,2,0", "3,1,1", "4,0,0"]),
    ("InP", "InP", ["1,1,1", "2,0,0", "2,2,0"]),
    ("GaP", "GaP", ["1,1,1", "2,0,0", "2,2,0"]),
    ("LiF", "LiF", ["1,1,1", "2,0,0", "2,2,0"]),
    ("NaCl", "NaCl", ["1,1,1", "2,0,0", "2,2,0", "4,0,0"]),
    ("KCl", "KCl", ["1,1,1", "2,0,0", "2,2,0"]),
    ("LaB6", "LaB6", ["1,0,0", "1,1,0", "1,1,1", "2,0,0"]),
    ("SiC-3C", "SiC", ["1,1,1", "2,0,0", "2,2,0"]),
    ("Sapphire", "Sapphire", ["1,0,4", "1,1,0", "0,0,6", "1,1,3"]),
    ("Quartz", "AlphaQuartz", ["1,0,0", "1,1,0", "2,0,0", "0,0,3"]),
    ("Graphite", "Graphite", ["0,0,2", "1,0,0", "0,0,4", "1,1,0"]),
    ("LiNbO3", "LiNbO3", ["0,1,2", "1,0,4", "1,1,0", "0,0,6"]),
    ("Be", "Be", ["1,0,0", "0,0,2", "1,0,1", "1,1,0"]),
    ("Ti", "Titanium", ["1,0,0", "0,0,2", "1,0,1", "1,1,0"]),
    ("Cu", "Copper", ["1,1,1", "2,0,0", "2,2,0"]),
    ("Au", "Gold", ["1,1,1", "2,0,0", "2,2,0"]),
    ("Al", "Aluminum", ["1,1,1", "2,0,0", "2,2,0"]),
    ("Pt", "Platinum", ["1,1,1", "2,0,0", "2,2,0"]),
]


def atom_b(src):
    """Element -> (mW, B or theta, T0) of atom.zyt (record 1, record 8)."""
    out, name, rec = {}, None, []
    for ln in db_checks.read_lines(os.path.join(src, "data", "atom.zyt")) + ["#"]:
        if ln.startswith("#"):
            if name:
                out[name] = (int(db_checks.numbers(rec[0])[3]),) + tuple(
                    db_checks.numbers(rec[-1])[:2])
            name, rec = ln[1:5].rstrip(), []
        elif ln.strip() and not ln.startswith(";") and name:
            rec.append(ln)
    return out


def debye_b(theta, weight):
    """B at 293 K of Debye-Waller mode 2, in the library's formula."""
    hp = 1.054573e-27 * math.pi * 2.0e8
    m = weight / 6.0221367e23
    x = max(theta, 0.001) / ROOM
    n = 1024
    g = [1.0] + [(i * x / n) / math.expm1(i * x / n) for i in range(1, n + 1)]
    phi = x / n / 3 * (g[0] + g[-1] + 4 * sum(g[1:-1:2]) + 2 * sum(g[2:-1:2])) / x
    return 12 * hp * hp / (m * 1.380658e-16 * theta) * (phi / x + 0.25)


def component_b(comp, atoms, weights):
    """B at 293 K of one component, or a text saying why it has none."""
    dw = comp["dw"]
    mode, value, t0 = (int(dw[0] + 0.5), dw[1], dw[2]) if dw and int(dw[0] + 0.5) else \
        atoms[comp["elem"]]
    if mode == 1:
        if (t0 or ROOM) != ROOM:
            return f"mode 1 at T0 = {t0}, not 293 K"
        return value
    if mode == 2:
        return debye_b(value, weights[comp["elem"]])
    return f"mode {mode} needs a sample temperature"


def check_ranges(entries, atoms, weights):
    bs = {}
    for e in entries:
        if e["sym"] == 8:
            continue
        elems = {c["elem"] for c in e["comps"]}
        per = {}
        for c in e["comps"]:
            b = component_b(c, atoms, weights)
            if isinstance(b, str):
                fail(f"{e['code']} {c['elem']}: {b}")
                continue
            per[c["elem"]] = b
            if len(elems) == 1:
                soft = SOFT_ELEMENTS.get(e["code"])
                if soft:
                    ok = abs(b / soft[0] - 1) < 0.01
                else:
                    ok = 0.05 <= b <= 3.0
                if not ok:
                    fail(f"{e['code']}: B {b:.3f} (element crystal: 0.05 - 3 A^2, or named "
                         "with its source)")
            else:
                top = 6.0 if c["elem"] == "H" or e["code"] in ORGANIC else 3.0
                if not 0.05 <= b <= top:
                    fail(f"{e['code']} {c['elem']}: B {b:.3f} at 293 K, not in 0.05 - {top}")
        bs[e["code"]] = per
    for code, (b, _) in SOFT_ELEMENTS.items():
        if code in bs and bs[code].get(code, 0) <= 3.0:
            fail(f"{code}: named as soft, but B {bs[code].get(code)}")
    return bs


def calc(zyt, db, code, hkls, *extra):
    args = [zyt, "--db", db + os.sep, "calc", "--json", "--code", code, *extra]
    for h in hkls:
        args.append("--hkl=" + h)
    r = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        fail(f"{code} {hkls}: zyt exits {r.returncode}: {r.stderr.strip()[:200]}")
        return None
    return json.loads(r.stdout)


def in_phase(e, wave):
    """Up to three reflections (as "h,k,l") on which every atom of the cell
    scatters in phase, that exist at `wave` and are not h = 0."""
    pos = [p for c in e["comps"] for p in c["xyz"]]
    out = []
    for hkl in sorted(itertools.product(range(0, 5), repeat=3), key=lambda h: (sum(h), h)):
        if not any(hkl):
            continue
        ph = [sum(h * x for h, x in zip(hkl, p)) % 1.0 for p in pos]
        if all(min(abs(v - ph[0]), 1 - abs(v - ph[0])) < 1e-6 for v in ph):
            d = db_computes.d_spacing(e, hkl)
            if wave / (2 * d) < 0.99:
                out.append((hkl, d))
    # the first (lowest) and the two with the largest s that still exist
    out = sorted(out, key=lambda t: -t[1])
    pick = out[:1] + out[-2:] if len(out) > 2 else out
    return [",".join(map(str, h)) for h, _ in dict.fromkeys(pick)]


def check_effective_b(zyt, shipped, zero, entries, bs):
    covered = set()
    for e in entries:
        if e["sym"] == 8 or e["code"] not in bs or not bs[e["code"]]:
            continue
        hkls = in_phase(e, 1.5405974)
        if not hkls:
            continue
        a = calc(zyt, shipped, e["code"], hkls)
        z = calc(zyt, zero, e["code"], hkls)
        if not a or not z:
            continue
        lo, hi = min(bs[e["code"]].values()), max(bs[e["code"]].values())
        for h, ra, rz in zip(hkls, a["reflections"], z["reflections"]):
            if ra["error"] or rz["error"] or not rz["xrh_mod"]:
                fail(f"{e['code']} {h}: {ra['error'] or rz['error']}")
                continue
            s2 = 1 / (2 * ra["d_spacing"]) ** 2
            beff = -math.log(ra["xrh_mod"] / rz["xrh_mod"]) / s2
            # float32 moduli: allow 0.02 A^2 of rounding at small s
            if not (lo - 0.02 <= beff <= hi + 0.02):
                fail(f"{e['code']} {h}: effective B {beff:.3f}, components "
                     f"{lo:.3f} - {hi:.3f}")
            covered.add(e["code"])
    for need in ("NaCl", "LiF", "KCl", "MgO", "Si", "Ge", "Diamond", "GaAs", "InP", "Cu",
                 "Al", "Fe", "W"):
        if need not in covered:
            fail(f"{need}: no in-phase reflection measured")
    return covered


def xraylib_xrh(name, hkl, d, volume, energy):
    import xraylib
    c = xraylib.Crystal_GetCrystal(name)
    q = 1 / (2 * d)
    f = 0j
    for at in c["atom"]:
        z = at["Zatom"]
        amp = xraylib.FF_Rayl(z, q) + xraylib.Fi(z, energy)
        ph = 2 * math.pi * (hkl[0] * at["x"] + hkl[1] * at["y"] + hkl[2] * at["z"])
        f += at["fraction"] * amp * complex(math.cos(ph), math.sin(ph))
    lam = HC / energy
    return R0 * lam * lam * abs(f) / (math.pi * volume)


def check_xraylib(zyt, zero):
    for code, name, hkls in XRAYLIB:
        z = calc(zyt, zero, code, hkls)
        if not z:
            continue
        a, b, c, al, be, ga = z["lattice"]
        vol = db_checks.volume(a, b, c, al, be, ga)
        for h, r in zip(hkls, z["reflections"]):
            if r["error"]:
                fail(f"{code} {h}: {r['error']}")
                continue
            ref = xraylib_xrh(name, [int(v) for v in h.split(",")], r["d_spacing"], vol,
                              z["energy"])
            if abs(r["xrh_mod"] / ref - 1) > 0.03:
                fail(f"{code} {h} at B = 0: |xrh| {r['xrh_mod']:.5g}, xraylib "
                     f"({name}) {ref:.5g}")


def check_spots(bs):
    for code, el, b, tol, ref in SPOT_CHECKS:
        got = bs.get(code, {}).get(el)
        if got is None or abs(got / b - 1) > tol:
            fail(f"{code} {el}: B {got} at 293 K, published {b} ({ref})")


def check_lif_darwin(zyt, shipped, zero):
    import xraylib
    a = calc(zyt, shipped, "LiF", ["2,0,0"], "--energy", "8.048")
    z = calc(zyt, zero, "LiF", ["2,0,0"], "--energy", "8.048")
    if not a or not z:
        return
    ra, rz = a["reflections"][0], z["reflections"][0]
    q = 1 / (2 * ra["d_spacing"])
    amp = {el: xraylib.FF_Rayl(zn, q) + xraylib.Fi(zn, 8.048)
           for el, zn in (("Li", 3), ("F", 9))}
    factor = sum(amp[el] * math.exp(-LIF_B[el] * q * q) for el in amp) / sum(amp.values())
    want = rz["sigma"]["darwin_width_urad"] * factor
    got = ra["sigma"]["darwin_width_urad"]
    if abs(got / want - 1) > 0.05:
        fail(f"LiF 200 at 8.048 keV: Darwin width {got:.4g} urad, {want:.4g} from the "
             f"published B (factor {factor:.4f})")


def check_doc(src):
    """docs/materials.md carries the table that make_coord.py writes."""
    want = subprocess.run([sys.executable, os.path.join(src, "tools", "make_coord.py"),
                           "--b-table"], capture_output=True, text=True, check=True).stdout
    doc = open(os.path.join(src, "docs", "materials.md"), encoding="utf-8").read()
    if want not in doc:
        fail("docs/materials.md: the Debye-Waller table differs from "
             "tools/make_coord.py --b-table")


def main():
    src, build = (os.path.abspath(p) for p in sys.argv[1:3])
    zyt = os.path.join(build, "bin", "zyt")
    entries = db_checks.coord_entries(src)
    atoms = atom_b(src)
    weights = db_checks.atom_table(src)
    bs = check_ranges(entries, atoms, weights)
    check_spots(bs)
    check_doc(src)
    with tempfile.TemporaryDirectory(prefix="zyt_dw_") as tmp:
        zero = os.path.join(tmp, "zero")
        os.mkdir(zero)
        debye_waller_effect.zero_b_copy(os.path.join(src, "data"), zero)
        os.chdir(tmp)  # the libraries write their error files here
        shipped = os.path.join(src, "data")
        covered = check_effective_b(zyt, shipped, zero, entries, bs)
        check_xraylib(zyt, zero)
        check_lif_darwin(zyt, shipped, zero)
    for f in failures:
        print("FAIL:", f)
    print(f"{len(bs)} crystals, {len(covered)} with in-phase reflections; "
          f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
