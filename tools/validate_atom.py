#!/usr/bin/python3
"""Check data/atom.zyt against the reference data through the built library.

For every element Z = 3..92, on 200 energies from 3 to 50 keV (points within
3% of an edge of the element left out), the library's f0(0) + f' is compared
with Z + Chantler f', its f'' with Chantler f'' and its photoabsorption cross
section with Chantler's. The library is asked through its C API (ZYT, via
ctypes) for the zero-order susceptibility of the element as an amorphous
material; with V the volume per atom, f0(0) + f' = -xr0 * pi * V / (r0 lambda^2)
and the cross section = xi0 * 2 * pi * V / lambda. f'' comes from a second
pass over a copy of the database in which every element uses absorption mode 5
(cross section = 2 r0 lambda f''). Then five materials at Cu-Ka1 and Mo-Ka1.

Each pass runs in a child process with its own database directory (env ZYT),
since the library remembers its directory and indexes for its lifetime.

Usage: validate_atom.py [--lib build/lib/libzyt.so] [--offline]
                        [--out docs/data-accuracy.md]
--offline evaluates the file with the Python model of the formulas instead of
the library (for developing the fit before the library computes).
"""
import argparse
import ctypes
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
import xraydb

sys.dont_write_bytecode = True  # keep the tree clean of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zyt_atom_model as model  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CU_KA1, MO_KA1 = 1.54056, 0.70930
F1_MEDIAN, F2_MEDIAN, F2_MAX = 0.05, 0.04, 0.12


def f1_max_target(z):
    return 0.25 if z <= 54 else 0.5


# --- reading atom.zyt (enough of the layout for our own file) ----------------

def parse_atom(path):
    """Entries of atom.zyt as dicts; follows the record order of the reader."""
    with open(path) as f:
        lines = [ln.rstrip("\n")[:80] for ln in f]
    entries = {}
    order = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith("#"):
            i += 1
            continue
        name = lines[i][1:5].strip()
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith("#"):
            if not lines[i].startswith(";"):
                body.append(lines[i])
            i += 1
        nums = iter(float(w) for ln in body for w in ln.replace(",", " ").split())
        e = {"name": name, "body": body}
        e["modes"] = [int(next(nums)) for _ in range(4)]
        e["Z"], e["A"], e["rho"] = int(next(nums) + 0.1), next(nums), next(nums)
        if e["modes"][0] == 1:
            e["coef"] = [next(nums) for _ in range(9)]
        ne = int(next(nums))
        e["edges"] = [next(nums) for _ in range(ne)]
        e["g"] = [next(nums) for _ in range(ne)] if ne else []
        e["shell"] = [next(nums) for _ in range(5)] if e["modes"][2] == 1 else None
        e["table"] = ([next(nums) for _ in range(5)], [next(nums) for _ in range(5)]) \
            if e["modes"][2] == 4 else None
        e["B"], e["T0"] = next(nums), next(nums)
        entries[name] = e
        order.append(name)
    return entries, order


def force_mode5(path, out):
    """Copy of atom.zyt with every element on absorption mode 5.

    In our file the modes are an entry's first data line; the screening
    constants (mode 1) or the two table lines (mode 4) stand just before the
    last line, B and T0.
    """
    with open(path) as f:
        lines = f.read().split("\n")
    res = []
    i = 0
    while i < len(lines):
        if not lines[i].startswith("#"):
            res.append(lines[i])
            i += 1
            continue
        res.append(lines[i])
        i += 1
        entry = []
        while i < len(lines) and not lines[i].startswith("#"):
            entry.append(lines[i])
            i += 1
        data = [k for k, ln in enumerate(entry) if ln.strip() and not ln.startswith(";")]
        modes = entry[data[0]].split()
        drop = set()
        if modes[2] == "1":
            drop = {data[-2]}
        elif modes[2] == "4":
            drop = {data[-3], data[-2]}
        modes[2] = "5"
        entry[data[0]] = " ".join(modes)
        res.extend(ln for k, ln in enumerate(entry) if k not in drop)
    with open(out, "w") as f:
        f.write("\n".join(res))


# --- the grid and the reference --------------------------------------------------

def check_grid(edges):
    en = np.geomspace(3.0, 50.0, 200)
    keep = np.ones(en.size, dtype=bool)
    for e in edges:
        keep &= np.abs(en / e - 1.0) > 0.03
    return en[keep]


def reference(sym, mass, en):
    f1 = xraydb.f1_chantler(sym, en * 1000.0)
    f2 = xraydb.f2_chantler(sym, en * 1000.0)
    mu = xraydb.mu_chantler(sym, en * 1000.0, photo=True)
    return f1, f2, mu * mass * 1.0e16 / model.NA


# --- asking the library -----------------------------------------------------------

class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.fn = self.lib.ZYT
        self.fn.restype = None

    def zero_order(self, wave, code, rho=0.0):
        """(xr0, xi0, rho, ierr, message lines) for one zero-order request."""
        f = ctypes.c_float
        i = ctypes.c_int
        w = f(wave)
        line = ctypes.create_string_buffer(b" " * 6, 6)
        cod = ctypes.create_string_buffer(code.ljust(20).encode()[:20], 20)
        r = f(rho)
        lat = (f * 6)()
        nref = i(0)
        ih, ik, il = (i * 1)(), (i * 1)(), (i * 1)()
        sym = i(0)
        mode = i(1)
        qb = (f * 1)()
        xr0, xi0 = f(0), f(0)
        arrs = [(f * 1)() for _ in range(6)]
        ncomp = i(0)
        elem = ctypes.create_string_buffer(b" " * 40, 40)
        nat = (i * 10)()
        occ = (f * 10)()
        poi = f(0)
        edge_e = f(0)
        edge_el = ctypes.create_string_buffer(b" " * 4, 4)
        msg = ctypes.create_string_buffer(b" " * 1600, 1600)
        ierr = i(0)
        self.fn(ctypes.byref(w), line, 6, cod, 20, ctypes.byref(r), lat, ctypes.byref(nref),
                ih, ik, il, ctypes.byref(sym), ctypes.byref(mode), qb,
                ctypes.byref(xr0), ctypes.byref(xi0), *arrs,
                ctypes.byref(ncomp), elem, 4, nat, occ, ctypes.byref(poi),
                ctypes.byref(edge_e), edge_el, 4, msg, 80, ctypes.byref(ierr))
        raw = msg.raw.decode("latin-1")
        lines = [raw[k:k + 80].rstrip() for k in range(0, 1600, 80)]
        return xr0.value, xi0.value, r.value, ierr.value, [ln for ln in lines if ln]


def write_db_dir(directory, atom_src, coord_text):
    os.makedirs(directory, exist_ok=True)
    with open(atom_src) as f:
        atom = f.read()
    with open(os.path.join(directory, "atom.zyt"), "w") as f:
        f.write(atom)
    with open(os.path.join(directory, "coord.zyt"), "w") as f:
        f.write(coord_text)
    with open(os.path.join(directory, "wave.zyt"), "w") as f:
        f.write("; no lines needed: wavelengths are given in Angstrom\n")


# Five materials of the report: code, lattice constant (Angstrom, 293 K),
# components (element, positions).
DIAMOND = [(0, 0, 0), (0, .5, .5), (.5, 0, .5), (.5, .5, 0),
           (.25, .25, .25), (.25, .75, .75), (.75, .25, .75), (.75, .75, .25)]
FCC = DIAMOND[:4]
FCC_B = [(.25, .25, .25), (.25, .75, .75), (.75, .25, .75), (.75, .75, .25)]
NACL_B = [(.5, .5, .5), (.5, 0, 0), (0, .5, 0), (0, 0, .5)]
MATERIALS = [
    ("Silicon", 5.43102, [("Si", DIAMOND)]),
    ("Germanium", 5.6579, [("Ge", DIAMOND)]),
    ("Diamond", 3.56679, [("C", DIAMOND)]),
    ("GaAs", 5.65325, [("Ga", FCC), ("As", FCC_B)]),
    ("LiF", 4.0263, [("Li", FCC), ("F", NACL_B)]),
]


def coord_text():
    out = ["; test structures for the atom data check"]
    for code, a, comps in MATERIALS:
        out.append("#" + code)
        out.append("%d 1 0" % len(comps))
        out.append("%g" % a)
        for el, pos in comps:
            out.append(el)
            out.append("%3d%12.5f" % (len(pos), 1.0))
            out.extend("%g %g %g" % p for p in pos)
    return "\n".join(out) + "\n"


def child(args):
    """Runs in a child process: answers the requests listed in a JSON file."""
    with open(args.child) as f:
        job = json.load(f)
    lib = Library(job["lib"])
    res = []
    for code, wave in job["requests"]:
        xr0, xi0, rho, ierr, msg = lib.zero_order(wave, code)
        res.append([xr0, xi0, rho, ierr, msg])
    with open(args.child + ".out", "w") as f:
        json.dump(res, f)


def run_pass(lib_path, db_dir, requests):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"lib": lib_path, "requests": requests}, f)
        job = f.name
    env = dict(os.environ, ZYT=db_dir.rstrip("/") + "/")
    subprocess.run([sys.executable, os.path.abspath(__file__), "--child", job],
                   env=env, check=True, cwd=db_dir)
    with open(job + ".out") as f:
        out = json.load(f)
    os.unlink(job)
    os.unlink(job + ".out")
    return out


# --- evaluation ----------------------------------------------------------------------

def volume_per_atom(e):
    return e["A"] * 1.0e24 / (model.NA * e["rho"])


def from_library(lib_path, atom_path, entries, order, tmp):
    """f0+f', f'' and cross section of each element on its grid, from the library."""
    d_main = os.path.join(tmp, "main")
    d_m5 = os.path.join(tmp, "mode5")
    write_db_dir(d_main, atom_path, coord_text())
    m5 = os.path.join(tmp, "atom_mode5.zyt")
    force_mode5(atom_path, m5)
    write_db_dir(d_m5, m5, coord_text())
    requests = []
    for name in order:
        e = entries[name]
        for en in check_grid(e["edges"]):
            requests.append([name, float(np.float32(model.HC / en))])
    lab = [[name, w] for name in order for w in (CU_KA1, MO_KA1)]
    mats = [[m[0], w] for m in MATERIALS for w in (CU_KA1, MO_KA1)]
    main = run_pass(lib_path, d_main, requests + lab + mats)
    mode5 = run_pass(lib_path, d_m5, requests)
    out = {}
    k = 0
    for name in order:
        e = entries[name]
        grid = check_grid(e["edges"])
        v = volume_per_atom(e)
        f1, f2, sig, bad = [], [], [], []
        for en in grid:
            wave = float(np.float32(model.HC / en))
            xr0, xi0, _, ierr, msg = main[k]
            _, xi0_5, _, ierr5, msg5 = mode5[k]
            k += 1
            if ierr or ierr5:
                bad.append((en, ierr, msg[:3]))
            f1.append(-xr0 * math.pi * v / (model.R0 * wave * wave))
            sig.append(xi0 * 2 * math.pi * v / wave)
            f2.append(xi0_5 * 2 * math.pi * v / wave / (2 * model.R0 * wave))
        out[name] = (grid, np.array(f1), np.array(f2), np.array(sig), bad)
    labres = {}
    for (name, w), r in zip(lab, main[k:k + len(lab)]):
        labres[(name, w)] = r
    k += len(lab)
    matres = {}
    for (code, w), r in zip(mats, main[k:]):
        matres[(code, w)] = r
    return out, labres, matres


def from_model(entries, order):
    out = {}
    for name in order:
        e = entries[name]
        grid = check_grid(e["edges"])
        lam = (model.HC / grid).astype(np.float32).astype(float)
        en = model.HC / lam
        c = e["coef"]
        f0 = c[8] + c[0] + c[2] + c[4] + c[6]
        d1, d2 = model.dispersion(en, e["edges"], e["g"])
        if e["modes"][2] == 1:
            sd, sq, _ = model.shell_cross_section(lam, e["Z"], e["shell"], e["edges"][0])
            sig = sd + sq
        elif e["modes"][2] == 4:
            sig = table_cross_section(lam, e)
        else:
            sig = 2 * model.R0 * lam * d2
        out[name] = (grid, f0 + d1, d2, sig, [])
    return out


def table_cross_section(lam, e):
    """Absorption mode 4: c, d from the two nearest table wavelengths."""
    tl = np.array(e["table"][0])
    tm = np.array(e["table"][1])
    out = []
    for w in lam:
        dist = np.abs(w - tl)
        srt = np.sort(dist, kind="stable")
        i1 = max(k for k in range(5) if dist[k] == srt[0])
        i2 = max(k for k in range(5) if dist[k] == srt[1])
        l1, m1, l2, m2 = tl[i1], tm[i1], tl[i2], tm[i2]
        det = l2 ** 3 * l1 ** 4 - l2 ** 4 * l1 ** 3
        c = (l1 ** 4 * m2 - l2 ** 4 * m1) / det
        d = (l1 ** 3 * m2 - l2 ** 3 * m1) / det
        out.append((c * w ** 3 - d * w ** 4) * e["A"] * 1.0e16 / model.NA)
    return np.array(out)


def statistics(entries, order, values):
    rows = []
    for name in order:
        e = entries[name]
        if e["Z"] < 3:
            continue
        grid, f1, f2, sig, bad = values[name]
        r1, r2, rs = reference(name, e["A"], grid)
        d1 = np.abs(f1 - (e["Z"] + r1))
        d2 = np.abs(f2 / r2 - 1)
        ds = np.abs(sig / rs - 1)
        rows.append(dict(name=name, Z=e["Z"], modes=e["modes"], n=grid.size,
                         f1med=np.median(d1), f1max=d1.max(), f2med=np.median(d2),
                         f2max=d2.max(), smed=np.median(ds), smax=ds.max(),
                         e1max=grid[np.argmax(d1)], e2max=grid[np.argmax(d2)],
                         esmax=grid[np.argmax(ds)], bad=bad))
    return rows


def material_reference(code, wave, entries):
    a = [m for m in MATERIALS if m[0] == code][0]
    v = a[1] ** 3
    en = model.HC / wave
    sf1 = 0.0
    ssig = 0.0
    for el, pos in a[2]:
        e = entries[el]
        f1 = xraydb.f1_chantler(el, en * 1000.0)
        mu = xraydb.mu_chantler(el, en * 1000.0, photo=True)
        sf1 += len(pos) * (e["Z"] + f1)
        ssig += len(pos) * mu * e["A"] * 1.0e16 / model.NA
    xr0 = -model.R0 * wave * wave / (math.pi * v) * sf1
    xi0 = wave / (2 * math.pi * v) * ssig
    return xr0, xi0


def verdict(r):
    miss = []
    if r["f1med"] > F1_MEDIAN:
        miss.append("f' median")
    if r["f1max"] > f1_max_target(r["Z"]):
        miss.append("f' max")
    if r["f2med"] > F2_MEDIAN:
        miss.append("f'' median")
    if r["f2max"] > F2_MAX:
        miss.append("f'' max")
    if r["smed"] > F2_MEDIAN:
        miss.append("sigma median")
    if r["smax"] > F2_MAX:
        miss.append("sigma max")
    return miss


def write_report(path, rows, source, labres, matres, entries):
    out = []
    w = out.append
    w("# Accuracy of the atom database")
    w("")
    w("Written by `tools/validate_atom.py` (values from %s)." % source)
    w("Reference: Chantler f', f'' and photoabsorption cross section (python3-xraydb).")
    w("Grid: 200 energies log-spaced from 3 to 50 keV, points within 3% of an edge")
    w("of the element left out. Errors: |delta f'| of f0(0) + f' against Z + f'_ref")
    w("(electrons); relative errors of f'' and of the cross section Sd + Sq.")
    w("Targets: f' median <= 0.05, max <= 0.25 (Z <= 54) or 0.5 (Z > 54); f'' and")
    w("cross section median <= 4 %, max <= 12 %.")
    w("")
    w("Modes: mF mD mA mW as in the file (mA 1 = shell model, 4 = mu/rho table,")
    w("5 = from f'').")
    w("")
    w("| El | Z | modes | n | f' med | f' max | f'' med % | f'' max % | sigma med % |"
      " sigma max % | missed |")
    w("|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        miss = verdict(r)
        w("| %s | %d | %s | %d | %.3f | %.3f | %.1f | %.1f | %.1f | %.1f | %s |" % (
            r["name"], r["Z"], " ".join(map(str, r["modes"])), r["n"], r["f1med"], r["f1max"],
            100 * r["f2med"], 100 * r["f2max"], 100 * r["smed"], 100 * r["smax"],
            ", ".join(miss) if miss else "-"))
    w("")
    counts = {k: sum(1 for r in rows if k in verdict(r)) for k in
              ["f' median", "f' max", "f'' median", "f'' max", "sigma median", "sigma max"]}
    ok = sum(1 for r in rows if not verdict(r))
    w("## Where the targets are not met, and why")
    w("")
    w("All targets met by %d of %d elements. Misses per target: %s." % (
        ok, len(rows), ", ".join("%s %d" % kv for kv in counts.items())))
    w("")
    w(EXPLANATION)
    w("")
    w("Per element, the energy (keV) of the largest error of each quantity, for the")
    w("elements that miss a target:")
    w("")
    w("| El | missed | f' worst at | f'' worst at | sigma worst at |")
    w("|---|---|---|---|---|")
    for r in rows:
        miss = verdict(r)
        if miss:
            w("| %s | %s | %.2f | %.2f | %.2f |" % (r["name"], ", ".join(miss), r["e1max"],
                                                   r["e2max"], r["esmax"]))
    bad = [r for r in rows if r["bad"]]
    if bad:
        w("")
        w("Requests that returned a nonzero IERR:")
        for r in bad:
            w("- %s: %s" % (r["name"], r["bad"][:2]))
    if labres:
        w("")
        w("## Loading at Cu-Ka1 and Mo-Ka1")
        w("")
        probs = [(k, v) for k, v in sorted(labres.items()) if v[3] != 0 or v[4]]
        if not probs:
            w("Every element Z = 1..92 loads with IERR 0 and no message line at")
            w("%.5f and %.5f Angstrom." % (CU_KA1, MO_KA1))
        else:
            for (name, wave), v in probs:
                w("- %s at %.5f: IERR %d, %s" % (name, wave, v[3], " / ".join(v[4][:3])))
    if matres:
        w("")
        w("## Materials")
        w("")
        w("xr0 and xi0 from ZYT against -r0 lambda^2/(pi V) sum n (Z + f'_ref) and")
        w("lambda/(2 pi V) sum n sigma_ref (Chantler), V from the lattice constant used")
        w("in the test structure.")
        w("")
        w("| material | lambda (A) | xr0 | xr0 ref | ratio | xi0 | xi0 ref | ratio |")
        w("|---|---|---|---|---|---|---|---|")
        for (code, wave), v in sorted(matres.items()):
            rx, ri = material_reference(code, wave, entries)
            if v[3] != 0:
                w("| %s | %.5f | IERR %d | | | | | |" % (code, wave, v[3]))
                continue
            w("| %s | %.5f | %.5e | %.5e | %.4f | %.4e | %.4e | %.4f |" % (
                code, wave, v[0], rx, v[0] / rx, v[1], ri, v[1] / ri))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


EXPLANATION = """\
- f'' (and the cross section of the elements in absorption mode 5, which is
  2 r0 lambda f''): the dispersion model gives each edge a fixed power law,
  f'' ~ E^-1.75 above K, E^-4/3 above L1 and E^-3/2 above every other edge.
  The reference falls faster (about E^-1.7 to E^-2.2 in f'' between edges, up
  to E^-3 far above the last edge) and its slope changes across the band, so
  non-negative strengths on the true edge energies cannot follow it over a
  factor of 17 in energy: the error swings between about -15 % and +35 %,
  largest at the ends of the band and next to the 3 % gaps around edges. The
  median target is met where one shell dominates the band; the 12 % maximum
  is out of reach of this model for every element. Light elements (Li to
  about Ca), whose edges lie below or near 3 keV, are worst: one or two power
  laws fit their steep f'' at one energy only.
- For the elements in absorption mode 1 (shell model, C to Zr here) the
  library uses f'' for nothing a caller sees, so their strengths favour f'
  (f'' weighted with 15 % instead of 4 %), which makes their f'' errors larger
  still but their f' errors smaller.
- f': the error is coupled to the f'' misfit through the Kramers-Kronig
  relation that the model obeys; it also holds the difference between f0(0)
  of the 1992 coefficients and Z (up to 0.06, which the fit absorbs) and the
  relativistic and Thomson terms of Chantler's f', a nearly constant negative
  offset (about -(Z/82.5)^2.37) that the model, whose f' vanishes far above
  all edges, follows only through the strengths of the edges above the band.
  The largest errors sit next to edges: the reference edge has width and
  structure, the model's a logarithmic cusp. Elements from Cu up miss the
  0.05 median by up to a factor of 4 (Mo to Cd worst).
- Cross section in mode 1 (shell model, Z = 6..54): one screening constant per
  shell gives one edge per shell. From Nb on, the L subshell edges lie in or
  next to the band and a single screened L edge cannot sit at all three, so
  from Mo (Nb misses the maximum only) mode 5 is used; it inherits the f''
  errors above. Li, Be and B (Z below 6) cannot use the shell model; they use
  a table of the reference mu/rho at 3.3, 6, 11, 20 and 38 keV (mode 4), which
  the library interpolates as c lambda^3 - d lambda^4 between the two nearest
  table wavelengths; beyond 3.3 keV it extrapolates from the two longest and
  overestimates (by 5 % at 5 Angstrom, 35 % at 10 Angstrom).
- Below 3 keV the fitted screening constants put the screened L and M edges
  of the shell-model elements where the fit over 3-50 keV wants them, not at
  the true edges; do not rely on mode-1 elements much below 3 keV."""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lib", default=os.path.join(ROOT, "build", "lib", "libzyt.so"))
    ap.add_argument("--atom", default=os.path.join(ROOT, "data", "atom.zyt"))
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "data-accuracy.md"))
    ap.add_argument("--offline", action="store_true")
    ap.add_argument("--child")
    args = ap.parse_args()
    if args.child:
        child(args)
        return
    entries, order = parse_atom(args.atom)
    labres, matres = {}, {}
    if args.offline:
        values = from_model(entries, order)
        source = "the Python model of the formulas, tools/zyt_atom_model.py"
    else:
        with tempfile.TemporaryDirectory() as tmp:
            values, labres, matres = from_library(os.path.abspath(args.lib),
                                                  os.path.abspath(args.atom), entries, order, tmp)
        source = "the library through its C API"
    rows = statistics(entries, order, values)
    write_report(args.out, rows, source, labres, matres, entries)
    ok = sum(1 for r in rows if not verdict(r))
    print("%d of %d elements meet all targets; report in %s" % (ok, len(rows), args.out))


if __name__ == "__main__":
    main()
