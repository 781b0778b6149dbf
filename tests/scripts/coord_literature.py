#!/usr/bin/python3
"""The shipped coord.zyt against the literature, through libzyt.so.

  coord_literature.py density SRC BUILD
      Every entry computes (request mode 0, no reflection) without error or
      message; the density that the library returns (from the cell for a
      crystal) lies within 1 % of the literature density written in the
      entry's comment ("literature density X g/cm3"); the lister lists at
      least 190 structures.
  coord_literature.py dspacing SRC BUILD
      For every crystal, all reflections with indices -2..2 that exist at
      Cu-Ka1 are computed in one request; each Bragg angle must agree within
      0.001 degree with the angle from d-spacings that gemmi's UnitCell
      computes from the lattice line, and the strongest of them (largest
      |Xrh|) must be a real reflection, not an extinct one.  Where the
      comment begins with the space group, the symmetry code must be that
      of its crystal system, and every operation of the group must map the
      positions of each component onto positions of the same element with
      the same occupation: the cell holds whole orbits, no atom is missing.

Runs in a temporary directory (the libraries write their error files into
the current directory) with ZYT naming the shipped data directory.
"""
import itertools
import math
import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import db_checks  # noqa: E402
import db_computes  # noqa: E402

CU_KA1 = db_computes.CU_KA1
MIN_ENTRIES = 190
failures = []


def fail(msg):
    failures.append(msg)


def literature_densities(src):
    """code -> the literature density in the comment lines of its entry."""
    out = {}
    code, text = None, []

    def flush():
        if code is not None:
            m = re.search(r"literature density ([0-9.eE+-]+) g/cm3", " ".join(text))
            out[code] = float(m.group(1)) if m else None

    for ln in db_checks.read_lines(os.path.join(src, "data", "coord.zyt")):
        if ln.startswith("#"):
            flush()
            code, text = ln[1:21].rstrip(), []
        elif ln.startswith(";") and code is not None:
            text.append(ln[1:].strip())
    flush()
    return out


def check_density(entries, src, lib, lst):
    literature = literature_densities(src)
    for e in entries:
        lit = literature.get(e["code"])
        if lit is None:
            fail(f"{e['code']}: no literature density in its comment")
            continue
        r = db_computes.calc(lib, e["code"], [], mode=0)
        if r["ierr"] != 0 or r["msg"]:
            fail(f"{e['code']}: IERR {r['ierr']}, messages {r['msg']}")
        elif not abs(r["rho"] / lit - 1) <= 0.01:
            fail(f"{e['code']}: density {r['rho']:.4f}, literature {lit}")
    ierr, names = db_computes.listing(lst, 0, 0, 0)
    if ierr != 0 or len(names) < MIN_ENTRIES:
        fail(f"listing: IERR {ierr}, {len(names)} structures (at least {MIN_ENTRIES})")


def space_groups(src):
    """code -> the space group that begins the entry's first comment line,
    when gemmi knows it as written there."""
    import gemmi
    out, code = {}, None
    for ln in db_checks.read_lines(os.path.join(src, "data", "coord.zyt")):
        if ln.startswith("#"):
            code = ln[1:21].rstrip()
        elif ln.startswith("; ") and code is not None:
            sg = gemmi.find_spacegroup_by_name(ln[2:].split(";")[0].strip())
            if sg is not None:
                out[code] = sg
            code = None
        else:
            code = None
    return out


SYSTEM_CODES = {"cubic": (1,), "hexagonal": (2,), "trigonal": (2, 4), "tetragonal": (3,),
                "orthorhombic": (5,), "monoclinic": (6,), "triclinic": (7,)}


def check_orbits(e, sg):
    if e["sym"] not in SYSTEM_CODES[sg.crystal_system_str()]:
        fail(f"{e['code']}: symmetry code {e['sym']} for {sg.hm}")
        return
    sites = {}
    for c in e["comps"]:
        sites.setdefault((c["elem"], c["occ"]), []).extend(c["xyz"])
    for (elem, occ), pos in sites.items():
        for op in sg.operations():
            for p in pos:
                q = [v % 1.0 for v in op.apply_to_xyz(list(p))]
                if not any(db_checks.same_position(q, t) for t in pos):
                    fail(f"{e['code']}: {elem} at {p} maps by {op.triplet()} to {q}, "
                         "where the cell holds none")
                    return


def check_dspacing(entries, src, lib):
    import gemmi  # python3-gemmi; its absence is a failure, not a skip
    groups = space_groups(src)
    crystals = 0
    for e in entries:
        if e["sym"] == 8:
            continue
        crystals += 1
        if e["code"] in groups:
            check_orbits(e, groups[e["code"]])
        cell = gemmi.UnitCell(*db_checks.full_lattice(e["sym"], e["lattice"]))
        hkls = [hkl for hkl in itertools.product(range(-2, 3), repeat=3)
                if any(hkl) and CU_KA1 / (2 * cell.calculate_d(list(hkl))) < 0.999]
        if not hkls:
            fail(f"{e['code']}: no reflection with indices up to 2 at Cu-Ka1")
            continue
        r = db_computes.calc(lib, e["code"], hkls, mode=0)
        if r["ierr"] != 0 or r["msg"]:
            fail(f"{e['code']}: IERR {r['ierr']}, messages {r['msg']}")
            continue
        for hkl, qb in zip(hkls, r["qb"]):
            want = math.degrees(math.asin(CU_KA1 / (2 * cell.calculate_d(list(hkl)))))
            if not abs(qb - want) <= 1e-3:
                fail(f"{e['code']} {hkl}: Bragg angle {qb:.5f}, from the cell {want:.5f}")
        strongest = max(range(len(hkls)), key=lambda j: r["xrh"][j])
        if not r["xrh"][strongest] > 1e-3 * abs(r["xr0"]):
            fail(f"{e['code']}: strongest reflection {hkls[strongest]} has |Xrh| "
                 f"{r['xrh'][strongest]}")
    return crystals


def main():
    what = sys.argv[1]
    src, build = (os.path.abspath(p) for p in sys.argv[2:4])
    entries = db_checks.coord_entries(src)

    def work(lib, lst):
        if what == "density":
            check_density(entries, src, lib, lst)
            return len(entries)
        return check_dspacing(entries, src, lib)

    n = db_computes.with_shipped_libraries(src, build, "zyt_coord_literature_", work)
    if n is None:
        return db_computes.SKIPPED
    failures.extend(db_checks.failures)
    return db_checks.report(what, n, failures)


if __name__ == "__main__":
    sys.exit(main())
