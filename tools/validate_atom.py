#!/usr/bin/python3
"""Check data/atom.zyt against Chantler through the built library.

For every element Z = 3..92 the library is asked (its C API ZYT, via ctypes)
for the zero-order susceptibility of the element as an amorphous material on
the two energy sets of atom_reference.py: 600 energies over the band and the
lines of wave.zyt with a few round energies, points within 3 % of a true edge
left out. With V the volume per atom, f0(0) + f' = -xr0 pi V / (r0 lambda^2)
and the cross-section = xi0 2 pi V / lambda; they are compared with Z + f'
and the photoabsorption of Chantler (python3-xraydb). Then every element must
load without a message at Cu-Ka1 and Mo-Ka1, and nine materials are compared
with Chantler at those two lines.

Usage: validate_atom.py [--lib build/lib/libzyt.so] [--atom data/atom.zyt]
    [--out docs/data-accuracy.md] [--json FIGURES] [--previous FIGURES]
    [--before FIGURES]
    [--check]
--json writes the per-element figures; --previous takes such a file of the
earlier atom.zyt and puts its figures beside the new ones in the report;
--before one of the file before the last change, whose changed elements the
report lists with both figures;
--check exits with 1 when a target is missed (the known exceptions allowed).
The library runs in a child process with the database directory in env ZYT,
since it remembers its directory and indexes for its lifetime.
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
import atom_reference as ref  # noqa: E402
import zyt_atom_model as model  # noqa: E402

ROOT = ref.ROOT
CU_KA1, MO_KA1 = 1.5405974, 0.7093202

# Elements whose entries miss their targets: (f' max ceiling in e,
# cross-section max ceiling, reason). The check holds them to their present
# figures (2 % above them) instead of the target; the report gives the reason.
KNOWN_EXCEPTIONS = {
    "Mo": (0.069, 0.031,
           "K edge at 20 keV in the band, L edges just below it: its f' table (mD 3) meets the "
           "f' target, but the five-point mu/rho table (mA 4) errs 3.0 % at 6-7 keV, between the "
           "L edges and the K edge (more random starts gave no better than 3.1 %), and the "
           "cross-section from f'' (mA 5) 3.5 %"),
}

# Materials: formula, density (g/cm3); the ratio to the reference does not
# depend on the density, since both scale with it.
MATERIALS = [("Si", 2.329), ("Ge", 5.323), ("C", 3.515), ("GaAs", 5.3176),
             ("InSb", 5.775), ("SiO2", 2.648), ("Al2O3", 3.987), ("Cu", 8.96),
             ("Au", 19.32)]
MATERIAL_NAMES = {"Si": "silicon", "Ge": "germanium", "C": "diamond", "GaAs": "GaAs",
                  "InSb": "InSb", "SiO2": "quartz", "Al2O3": "sapphire", "Cu": "copper",
                  "Au": "gold"}
XI0_TOL, XR0_TOL = 0.02, 0.003


# --- reading atom.zyt -----------------------------------------------------------

def parse_atom(path):
    """Entries of atom.zyt as dicts; follows the record order of the reader."""
    with open(path) as f:
        lines = [ln.rstrip("\n")[:80] for ln in f]
    entries, order = {}, []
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
        e = {"name": name}
        e["modes"] = [int(next(nums)) for _ in range(4)]
        e["Z"], e["A"], e["rho"] = int(next(nums) + 0.1), next(nums), next(nums)
        if e["modes"][0] == 1:
            e["coef"] = [next(nums) for _ in range(9)]
        ne = int(next(nums))
        e["edges"] = [next(nums) for _ in range(ne)]
        e["disp_waves"] = None
        if ne and e["modes"][1] == 1:
            e["g"] = [next(nums) for _ in range(ne)]
        elif ne and e["modes"][1] == 3:
            e["disp_waves"] = [next(nums) for _ in range(5)]
            e["dtab"] = [next(nums) for _ in range(10)]
        e["abs_waves"] = None
        if e["modes"][2] == 1:
            e["shell"] = [next(nums) for _ in range(5)]
        elif e["modes"][2] == 4:
            e["abs_waves"] = [next(nums) for _ in range(5)]
            e["mu"] = [next(nums) for _ in range(5)]
        entries[name] = e
        order.append(name)
    return entries, order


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


def child(job_path):
    """Runs in a child process: answers the requests listed in a JSON file."""
    with open(job_path) as f:
        job = json.load(f)
    lib = Library(job["lib"])
    res = [list(lib.zero_order(wave, code, rho)) for code, wave, rho in job["requests"]]
    with open(job_path + ".out", "w") as f:
        json.dump(res, f)


def run_requests(lib_path, atom_path, requests, tmp):
    """Answers of the library to (code, wave, rho) requests, with atom_path."""
    db = os.path.join(tmp, "db")
    os.makedirs(db, exist_ok=True)
    with open(atom_path) as f, open(os.path.join(db, "atom.zyt"), "w") as g:
        g.write(f.read())
    with open(os.path.join(db, "coord.zyt"), "w") as g:
        g.write("; no structures: elements and formulas only\n")
    with open(os.path.join(db, "wave.zyt"), "w") as g:
        g.write("; no lines needed: wavelengths are given in Angstrom\n")
    job = os.path.join(tmp, "job.json")
    with open(job, "w") as f:
        json.dump({"lib": lib_path, "requests": requests}, f)
    env = dict(os.environ, ZYT=db + "/")
    subprocess.run([sys.executable, os.path.abspath(__file__), "--child", job],
                   env=env, check=True, cwd=db)
    with open(job + ".out") as f:
        return json.load(f)


# --- figures ------------------------------------------------------------------------

def element_requests(entries, order):
    plan = []
    for name in order:
        e = entries[name]
        if e["Z"] < 3:
            continue
        _, edges = ref.true_edges(name)
        sets = ref.energy_sets(edges)
        plan.append((name, sets))
    return plan


def figures(entries, plan, answers):
    """Per element and set: f' median, max (e), sigma median, max (relative)."""
    out = {}
    k = 0
    for name, sets in plan:
        e = entries[name]
        fig = {"modes": e["modes"], "disp_waves": e["disp_waves"], "abs_waves": e["abs_waves"],
               "edges": e["edges"], "bad": []}
        for key in ("band", "lines"):
            lam = sets[key]
            got = answers[k:k + lam.size]
            k += lam.size
            xr0 = np.array([g[0] for g in got])
            xi0 = np.array([g[1] for g in got])
            rho = np.array([g[2] for g in got])
            for w, g in zip(lam, got):
                if g[3] != 0:
                    fig["bad"].append([float(w), g[3], g[4][:3]])
            v = e["A"] * 1.0e24 / (model.NA * rho)
            f1 = -xr0 * math.pi * v / (model.R0 * lam * lam)
            sig = xi0 * 2 * math.pi * v / lam
            r1, _, rs = ref.reference(name, e["A"], lam)
            d1 = np.abs(f1 - r1)
            ds = np.abs(sig / rs - 1.0)
            fig[key] = [float(np.median(d1)), float(d1.max()), float(np.median(ds)),
                        float(ds.max()), float(model.HC / lam[np.argmax(d1)]),
                        float(model.HC / lam[np.argmax(ds)])]
        out[name] = fig
    return out


def material_reference(code, wave):
    """xr0 / xi0 of Chantler up to the common factor of the density."""
    comp = xraydb.chemparse(code)
    ev = model.HC32 / wave * 1000.0
    sf1 = ssig = mass = 0.0
    for el, n in comp.items():
        a = xraydb.atomic_mass(el)
        sf1 += n * (xraydb.atomic_number(el) + xraydb.f1_chantler(el, ev))
        ssig += n * xraydb.mu_chantler(el, ev, photo=True) * a * 1.0e16 / model.NA
        mass += n * a
    return sf1, ssig, mass


def material_ratios(answers, lines):
    rows = []
    for (code, rho), (wave, got) in zip([(c, r) for c, r in MATERIALS for _ in lines],
                                        [(w, a) for w, a in zip(lines * len(MATERIALS), answers)]):
        sf1, ssig, mass = material_reference(code, wave)
        v = mass * 1.0e24 / (model.NA * got[2]) if got[2] > 0 else float("nan")
        xr0 = -model.R0 * wave * wave / (math.pi * v) * sf1
        xi0 = wave / (2 * math.pi * v) * ssig
        rows.append(dict(code=code, wave=wave, ierr=got[3], xr0=got[0], xi0=got[1],
                         rxr0=xr0, rxi0=xi0))
    return rows


def misses(name, fig, ceilings=False):
    t1, t2 = ref.targets(xraydb.atomic_number(name))
    if ceilings and name in KNOWN_EXCEPTIONS:
        t1 = max(t1, KNOWN_EXCEPTIONS[name][0])
        t2 = max(t2, KNOWN_EXCEPTIONS[name][1])
    out = []
    if max(fig["band"][1], fig["lines"][1]) > t1:
        out.append("f' max")
    if max(fig["band"][3], fig["lines"][3]) > t2:
        out.append("sigma max")
    if fig["bad"]:
        out.append("IERR")
    return out


# --- the report -----------------------------------------------------------------------

def waves_text(w):
    return " ".join("%.4g" % (model.HC / v) for v in w) if w else "-"


def write_report(path, figs, prev, lab_probs, mats, before=None):
    out = []
    w = out.append
    w("# Accuracy of the atom database")
    w("")
    w("Band: %g-%g keV" % (ref.BAND_LO, ref.BAND_HI))
    w("")
    w("Valid range: the data of `atom.zyt` are fitted for that band, and from 3.5")
    w("to 45 keV (the band with a margin) every entry solves and gives a positive")
    w("cross-section, as it does at the lines of `wave.zyt` and at 8 and 0.2")
    w("Angstrom (1.55 and 62 keV). Outside the band the table modes extrapolate")
    w("from their outermost table points, the errors grow, and the hosts warn;")
    w("below 3.5 keV the cross-section of a heavy element may drop to zero or")
    w("below between its M edges.")
    w("")
    w("Written by `tools/validate_atom.py` from the library's own results (its C")
    w("API, each element as an amorphous material). Reference: Chantler f' and")
    w("photoabsorption cross-section (python3-xraydb). Two energy sets, points")
    w("within 3 % of a true edge of the element left out: *band*, 600 energies")
    w("log-spaced over the band; *lines*, the 45 lines of `wave.zyt` and 10, 12,")
    w("15, 20, 25, 30 keV. |df'| is the error of f0(0) + f' against Z + f'")
    w("(electrons), |ds|/s the relative error of the cross-section.")
    w("")
    w("Targets (maximum over both sets): Z <= 42: |df'| <= 0.07 e and |ds|/s <= 2.5 %;")
    w("Z = 43-54: 0.3 e and 5.5 %; Z >= 55: 0.35 e and 9 %.")
    w("Materials: xi0 within 2 % and xr0 within 0.3 % of Chantler at Cu-Ka1 and Mo-Ka1.")
    w("")
    w("Modes: mD 1 = oscillator strengths, mD 3 = df1, df2 table at five wavelengths;")
    w("mA 1 = shell model, 4 = mu/rho table at five wavelengths, 5 = from f''.")
    w("Table points are given as energies (keV) of the file's wavelengths.")
    w("\"prev\" columns: the file before the table modes (mD 1 everywhere), measured")
    w("the same way.")
    w("")
    w("| El | Z | mD mA | f' table (keV) | mu/rho table (keV) | f' med band/lines | f' max band/lines |"
      " s med % band/lines | s max % band/lines | prev mD mA | prev f' max | prev s max % | missed |")
    w("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    nmiss = 0
    for name, f in figs.items():
        p = prev.get(name) if prev else None
        ms = misses(name, f)
        if ms:
            nmiss += 1
        w("| %s | %d | %d %d | %s | %s | %.3f / %.3f | %.3f / %.3f | %.2f / %.2f | %.2f / %.2f | %s | %s | %s | %s |" % (
            name, xraydb.atomic_number(name), f["modes"][1], f["modes"][2],
            waves_text(f["disp_waves"]), waves_text(f["abs_waves"]),
            f["band"][0], f["lines"][0], f["band"][1], f["lines"][1],
            100 * f["band"][2], 100 * f["lines"][2], 100 * f["band"][3], 100 * f["lines"][3],
            "%d %d" % (p["modes"][1], p["modes"][2]) if p else "-",
            "%.3f" % max(p["band"][1], p["lines"][1]) if p else "-",
            "%.1f" % (100 * max(p["band"][3], p["lines"][3])) if p else "-",
            ", ".join(ms) + (" (known)" if name in KNOWN_EXCEPTIONS else "") if ms else "-"))
    w("")
    w("Targets missed by %d of %d elements." % (nmiss, len(figs)))
    if KNOWN_EXCEPTIONS:
        w("")
        w("## Known exceptions")
        w("")
        w("Entries that miss their targets; the accuracy test holds them to the")
        w("ceilings given (their present figures, 2 % above), so they cannot get worse.")
        w("")
        for name, (c1, c2, why) in KNOWN_EXCEPTIONS.items():
            w("- %s (f' max <= %.3f e, cross-section max <= %.1f %%): %s." % (
                name, c1, 100 * c2, why))
    if before:
        w("")
        w("## Effect of the last change")
        w("")
        w("Figures (maximum over both sets) of the elements whose entries changed,")
        w("against the file before the change, measured the same way; every other")
        w("element keeps its entry and figures.")
        w("")
        w("| El | before mD mA | before f' max | before s max % | now mD mA | now f' max | now s max % |")
        w("|---|---|---|---|---|---|---|")
        for name, f in figs.items():
            b = before.get(name)
            if not b or (b["modes"] == f["modes"] and b["disp_waves"] == f["disp_waves"]
                         and b["abs_waves"] == f["abs_waves"]
                         and b["band"] == f["band"] and b["lines"] == f["lines"]):
                continue
            w("| %s | %d %d | %.3f | %.2f | %d %d | %.3f | %.2f |" % (
                name, b["modes"][1], b["modes"][2], max(b["band"][1], b["lines"][1]),
                100 * max(b["band"][3], b["lines"][3]), f["modes"][1], f["modes"][2],
                max(f["band"][1], f["lines"][1]), 100 * max(f["band"][3], f["lines"][3])))
    w("")
    w("## Edges in the file")
    w("")
    w("The edges of an entry also give the nearest-edge output. Entries in mD 1")
    w("carry every edge above 10 eV; entries in mD 3 a subset that keeps the")
    w("solve of DISINT well conditioned: K first, every edge in or near the band,")
    w("and a few of the next lower ones without near-duplicates. Every entry")
    w("whose cross-section comes from f'' (mA 5) carries an edge below 8 Angstrom")
    w("(1.55 keV; from Tm on, where that lies below the M edges, M4 or N1), which")
    w("keeps f'' and the cross-section positive there. U")
    w("alone leaves out edges in the band (L2, M2, M5): its tables that keep them")
    w("miss the f' target (0.365 e at best). Energies in keV.")
    w("")
    w("| El | edges |")
    w("|---|---|")
    for name, f in figs.items():
        names, edges = ref.true_edges(name)
        have = []
        for v in f["edges"]:
            k = min(range(len(edges)), key=lambda i: abs(edges[i] - v))
            have.append("%s %g" % (names[k], v))
        w("| %s | %s |" % (name, ", ".join(have)))
    w("")
    w("## Loading at Cu-Ka1 and Mo-Ka1")
    w("")
    if not lab_probs:
        w("Every element Z = 1..92 loads with IERR 0 and no message line at")
        w("%.7g and %.7g Angstrom." % (CU_KA1, MO_KA1))
    else:
        for p in lab_probs:
            w("- " + p)
    w("")
    w("## Materials")
    w("")
    w("xr0 and xi0 from ZYT (formula and density) against -r0 lambda^2/(pi V) sum n (Z + f')")
    w("and lambda/(2 pi V) sum n sigma of Chantler, V the formula-unit volume.")
    w("")
    w("| material | lambda (A) | xr0 | xr0 ref | ratio | xi0 | xi0 ref | ratio |")
    w("|---|---|---|---|---|---|---|---|")
    for m in mats:
        w("| %s (%s) | %.7g | %.5e | %.5e | %.4f | %.4e | %.4e | %.4f |" % (
            MATERIAL_NAMES[m["code"]], m["code"], m["wave"], m["xr0"], m["rxr0"],
            m["xr0"] / m["rxr0"], m["xi0"], m["rxi0"], m["xi0"] / m["rxi0"]))
    out += kept_sections(path)
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(out) + "\n")
    os.replace(tmp, path)


# Sections of the report that other tools write; a new report keeps them.
KEPT_SECTIONS = ("## Debye-Waller factors of the crystals",)  # debye_waller_effect.py


def kept_sections(path):
    """The lines of the kept sections of the report at `path`, each to the
    next section heading, headed by a blank line."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        lines = f.read().rstrip("\n").split("\n")
    out, keep = [], False
    for ln in lines:
        if ln.startswith("## "):
            keep = ln in KEPT_SECTIONS
            if keep:
                out.append("")
        if keep:
            out.append(ln)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lib", default=os.path.join(ROOT, "build", "lib", "libzyt.so"))
    ap.add_argument("--atom", default=os.path.join(ROOT, "data", "atom.zyt"))
    ap.add_argument("--out")
    ap.add_argument("--json")
    ap.add_argument("--previous")
    ap.add_argument("--before", help="figures of the file before the last change")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--child")
    args = ap.parse_args()
    if args.child:
        child(args.child)
        return 0
    entries, order = parse_atom(args.atom)
    plan = element_requests(entries, order)
    requests = []
    for name, sets in plan:
        for key in ("band", "lines"):
            requests += [[name, float(w), 0.0] for w in sets[key]]
    n_el = len(requests)
    lab = [[name, w, 0.0] for name in order for w in (CU_KA1, MO_KA1)]
    lines = [CU_KA1, MO_KA1]
    mat = [[code, w, rho] for code, rho in MATERIALS for w in lines]
    with tempfile.TemporaryDirectory() as tmp:
        ans = run_requests(os.path.abspath(args.lib), os.path.abspath(args.atom),
                           requests + lab + mat, tmp)
    figs = figures(entries, plan, ans[:n_el])
    lab_probs = ["%s at %.7g: IERR %d %s" % (r[0], r[1], a[3], " / ".join(a[4][:3]))
                 for r, a in zip(lab, ans[n_el:n_el + len(lab)]) if a[3] != 0 or a[4]]
    mats = material_ratios(ans[n_el + len(lab):], lines)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figs, f, indent=1)
            f.write("\n")
    prev = None
    if args.previous:
        with open(args.previous) as f:
            prev = json.load(f)
    before = None
    if args.before:
        with open(args.before) as f:
            before = json.load(f)
    if args.out:
        write_report(args.out, figs, prev, lab_probs, mats, before)
    failed = []
    for name, f in figs.items():
        ms = misses(name, f, ceilings=True)
        if ms:
            t1, t2 = ref.targets(xraydb.atomic_number(name))
            failed.append("%s: %s (f' max %.3f / %.3f e, target %.2f; sigma max %.2f / %.2f %%,"
                          " target %.1f %%)" % (name, ", ".join(ms), f["band"][1], f["lines"][1],
                                                t1, 100 * f["band"][3], 100 * f["lines"][3],
                                                100 * t2))
    failed += lab_probs
    for m in mats:
        rx, ri = m["xr0"] / m["rxr0"], m["xi0"] / m["rxi0"]
        if m["ierr"] != 0 or abs(rx - 1) > XR0_TOL or abs(ri - 1) > XI0_TOL:
            failed.append("%s at %.7g A: xr0 ratio %.4f, xi0 ratio %.4f, IERR %d" % (
                m["code"], m["wave"], rx, ri, m["ierr"]))
    ok = len(figs) - sum(1 for n, f in figs.items() if misses(n, f))
    print("%d of %d elements meet their targets" % (ok, len(figs)))
    if args.check:
        for ln in failed:
            print("FAIL: " + ln)
        return 1 if failed else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
