#!/usr/bin/python3
"""Every entry of the shipped coord.zyt computes through the built libraries.

  db_computes.py SRC BUILD

Crystals: Cu-Ka1 with the reflections 111, 220 and 400, or for each the
nearest reflection that exists at that wavelength and is not extinct in the
cell; IERR 0, no message line, Bragg angles, densities and susceptibilities
that make sense.  Amorphous materials: zero order only, same conditions.
The lister must accept the file under every combination of its filters and
list each entry where the filters say it belongs, and every X-ray line of
wave.zyt must resolve to its wavelength.

Runs in a temporary directory (the libraries write their error files into
the current directory) with ZYT naming the shipped data directory.
"""
import ctypes as C
import itertools
import math
import os
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import db_checks  # noqa: E402

CU_KA1 = 1.5405974
failures = []


def fail(msg):
    failures.append(msg)


def text(s, n):
    return C.create_string_buffer(s.encode().ljust(n), n)


def structure_factor(entry, weights, hkl):
    total = 0j
    for c in entry["comps"]:
        for p in c["xyz"]:
            phase = -2 * math.pi * sum(h * x for h, x in zip(hkl, p))
            total += weights[c["elem"]] * c["occ"] * complex(math.cos(phase), math.sin(phase))
    return abs(total)


def d_spacing(entry, hkl):
    a, b, c, al, be, ga = db_checks.full_lattice(entry["sym"], entry["lattice"])
    ca, cb, cg = (math.cos(math.radians(x)) for x in (al, be, ga))
    sa, sb, sg = (math.sin(math.radians(x)) for x in (al, be, ga))
    v = db_checks.volume(a, b, c, al, be, ga)
    # reciprocal metric
    astar, bstar, cstar = b * c * sa / v, a * c * sb / v, a * b * sg / v
    cas = (cb * cg - ca) / (sb * sg)
    cbs = (cg * ca - cb) / (sg * sa)
    cgs = (ca * cb - cg) / (sa * sb)
    h, k, l = hkl
    q = (h * h * astar ** 2 + k * k * bstar ** 2 + l * l * cstar ** 2
         + 2 * h * k * astar * bstar * cgs + 2 * h * l * astar * cstar * cbs
         + 2 * k * l * bstar * cstar * cas)
    return 1 / math.sqrt(q)


def reflections(entry, weights):
    """111, 220, 400, each replaced by the nearest usable one if need be."""
    zsum = sum(weights[c["elem"]] * c["n"] for c in entry["comps"])  # elements: db_layout

    def usable(hkl):
        return (any(hkl) and CU_KA1 / (2 * d_spacing(entry, hkl)) < 0.999
                and structure_factor(entry, weights, hkl) > 1e-3 * zsum)

    cands = [hkl for hkl in itertools.product(range(-4, 5), repeat=3) if usable(hkl)]
    chosen = []
    for target in ((1, 1, 1), (2, 2, 0), (4, 0, 0)):
        if usable(target):
            chosen.append(target)
        else:  # nearest in index space, then the larger spacing, then the
            # fewest negative indices: a fixed choice among equivalent ones
            chosen.append(min(cands, key=lambda t: (
                sum((u - v) ** 2 for u, v in zip(t, target)), round(-d_spacing(entry, t), 9),
                sum(v < 0 for v in t), tuple(-v for v in t))))
    return chosen


def load(build):
    lib = C.CDLL(os.path.join(build, "lib", "libzyt.so"))
    lst = C.CDLL(os.path.join(build, "lib", "libzyt_list.so"))
    return lib, lst


def calc(lib, code, hkls, line_name="Cu-Ka1", mode=1):
    n = len(hkls)
    F, I = C.c_float, C.c_int
    farr = lambda m: (F * max(m, 1))()  # noqa: E731
    wave, rho = F(0.0), F(0.0)
    line, codebuf = text(line_name, 6), text(code, 20)
    lattice = (F * 6)()
    nrefl = I(n)
    ih = (I * max(n, 1))(*[h[0] for h in hkls])
    ik = (I * max(n, 1))(*[h[1] for h in hkls])
    il = (I * max(n, 1))(*[h[2] for h in hkls])
    sym, mode = I(0), I(mode)
    qb, xr0, xi0 = farr(n), F(), F()
    out = [farr(n) for _ in range(6)]
    ncomp = I(0)
    elem = text("", 40)
    natoms, occ = (I * 10)(), (F * 10)()
    poisson, edge = F(), F()
    edgeelem = text("", 4)
    msg = text("", 1600)
    ierr = I(-999)
    lib.ZYT(C.byref(wave), line, 6, codebuf, 20, C.byref(rho), lattice, C.byref(nrefl),
            ih, ik, il, C.byref(sym), C.byref(mode), qb, C.byref(xr0), C.byref(xi0),
            *out, C.byref(ncomp), elem, 4, natoms, occ, C.byref(poisson), C.byref(edge),
            edgeelem, 4, msg, 80, C.byref(ierr))
    lines = [msg.raw[i * 80:(i + 1) * 80].decode("latin-1").rstrip() for i in range(20)]
    return {"ierr": ierr.value, "msg": [ln for ln in lines if ln], "rho": rho.value,
            "sym": sym.value, "xr0": xr0.value, "xi0": xi0.value, "qb": list(qb)[:n],
            "xrh": list(out[0])[:n], "wave": wave.value}


def listing(lst, x, f, c):
    I = C.c_int
    names = text("", 20 * 200)
    nn, ierr = I(0), I(-999)
    lst.ZYT_LIST(text("coord.zyt", 9), 9, C.byref(I(x)), C.byref(I(f)), C.byref(I(c)),
                 names, 20, C.byref(I(200)), C.byref(nn), C.byref(ierr))
    got = [names.raw[i * 20:(i + 1) * 20].decode().rstrip() for i in range(min(nn.value, 200))]
    return ierr.value, got


SKIPPED = 77


def with_shipped_libraries(src, build, prefix, work):
    """work(lib, lst) on the libraries of `build` reading the databases of
    `src`/data, in a temporary working directory (the libraries write their
    error files there). None, without calling work, in a sanitizer build:
    Python cannot load its libraries."""
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.exists(cache) and "ZYT_SANITIZE:BOOL=ON" in open(cache).read():
        print("SKIP: Python cannot load the sanitizer-built libraries")
        return None
    os.environ["ZYT"] = os.path.join(src, "data") + os.sep
    here = os.getcwd()
    with tempfile.TemporaryDirectory(prefix=prefix) as tmp:
        os.chdir(tmp)
        try:
            return work(*load(build))
        finally:
            os.chdir(here)


def main():
    src, build = (os.path.abspath(p) for p in sys.argv[1:3])
    entries = db_checks.coord_entries(src)
    weights = db_checks.atom_table(src)
    if with_shipped_libraries(src, build, "zyt_db_computes_",
                              lambda lib, lst: run(entries, weights, lib, lst) or True) is None:
        return SKIPPED
    for f in failures:
        print("FAIL:", f)
    print(f"{len(entries)} entries computed, {len(failures)} failures")
    return 1 if failures else 0


def run(entries, weights, lib, lst):

    for e in entries:
        crystal = e["sym"] != 8
        hkls = reflections(e, weights) if crystal else []
        r = calc(lib, e["code"], hkls)
        tag = f"{e['code']} {hkls}"
        if r["ierr"] != 0 or r["msg"]:
            fail(f"{tag}: IERR {r['ierr']}, messages {r['msg']}")
            continue
        if r["sym"] != e["sym"] or abs(r["wave"] - CU_KA1) > 1e-6:
            fail(f"{tag}: symmetry {r['sym']}, wavelength {r['wave']}")
        if not (r["xr0"] < 0 < r["xi0"]):
            fail(f"{tag}: xr0 {r['xr0']}, xi0 {r['xi0']}")
        if abs(r["rho"] / e["rho"] - 1) > 0.01:
            fail(f"{tag}: density {r['rho']} against {e['rho']}")
        for hkl, qb, mod in zip(hkls, r["qb"], r["xrh"]):
            want = math.degrees(math.asin(CU_KA1 / (2 * d_spacing(e, hkl))))
            if abs(qb - want) > 1e-3 or not mod > 0:
                fail(f"{tag}: {hkl} Bragg angle {qb} (expected {want:.4f}), |Xrh| {mod}")

    # Every X-ray line of wave.zyt resolves to the wavelength written there.
    for ln in db_checks.read_lines(os.path.join(os.environ["ZYT"], "wave.zyt")):
        if ln.startswith("#"):
            r = calc(lib, "Si", [], ln[1:7])
            if (r["ierr"] != 0 or r["msg"] or not r["wave"] > 0
                    or abs(r["wave"] - float(ln[7:23])) > 1e-6 or not r["xr0"] < 0 < r["xi0"]):
                fail(f"line {ln[1:7]}: IERR {r['ierr']}, wavelength {r['wave']}, {r['msg']}")

    # Silicon at Cu-Ka1: the tabulated chi0 (e.g. Stepanov's server and
    # xraylib agree on -15.1e-6) must come out of the shipped data.
    si = calc(lib, "Si", [(2, 2, 0)])
    if not -15.5e-6 < si["xr0"] < -14.8e-6:
        fail(f"Si: xr0 {si['xr0']} not near -15.1e-6")

    codes = sorted(e["code"] for e in entries)
    amorph = sorted(e["code"] for e in entries if e["sym"] == 8)
    cryst = sorted(e["code"] for e in entries if e["sym"] != 8)
    expect = {(0, 0, 0): codes, (1, 0, 0): codes, (-1, 0, 0): [],
              (0, 1, 0): codes, (0, -1, 0): [], (0, 0, 1): cryst, (0, 0, -1): amorph,
              (1, 1, 0): codes, (1, -1, 0): [], (1, 0, 1): cryst, (1, 0, -1): amorph,
              (1, 1, 1): cryst, (1, 1, -1): amorph, (1, -1, 1): [],
              # an amorphous entry is listed under Crystal_filter -1 before
              # its completeness is looked at
              (1, -1, -1): amorph}
    for keys, want in expect.items():
        ierr, got = listing(lst, *keys)
        if ierr != 0 or sorted(got) != want:
            fail(f"listing with filters {keys}: IERR {ierr}, {len(got)} names, "
                 f"expected {len(want)}")


if __name__ == "__main__":
    sys.exit(main())
