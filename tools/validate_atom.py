#!/usr/bin/python3
"""Check data/atom.zyt against Chantler through the built library.

For every element Z = 3..92 the library is asked (its C API ZYT, via ctypes)
for the zero-order susceptibility of the element as an amorphous material on
the two energy sets of atom_reference.py: 600 energies over the band and the
lines of wave.zyt with a few round energies, points within 3 % of a true edge
left out. With V the volume per atom, f0(0) + f' = -xr0 pi V / (r0 lambda^2)
and the cross-section = xi0 2 pi V / lambda; they are compared with Z + f'
and the photoabsorption of Chantler (python3-xraydb). The edge regions (0.3 %
to 3 % of every edge in the band, on the 0.04 % grid) give the near-edge
error and where each step lies, and the grid points around every energy
where the entry's nearest table points change give the false steps. Outside
the band (2-4 and 40-120 keV) the errors are reported without targets. Then
every element must load without a message at Cu-Ka1 and Mo-Ka1, nine
materials are compared with Chantler at those two lines, and the
photoabsorption lengths of SPOT_CHECKS with Chantler's.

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

# Elements whose entries miss their targets: ({figure: ceiling}, reason),
# figures as in limits(). The check holds them to those ceilings (their
# present figures, a little above) instead of the target; the report gives
# the reason.
K_BELOW_L = ("K edge in the band (17-20 keV), L edges just below it (2-2.9 keV): f' and the "
             "cross-section (from f'', mA 5) now come from one five-point table, since a mu/rho "
             "table (mA 4) mixes the two sides of the K edge (%s before: the cross-section off "
             "by %s near the edge, false steps of %s); the tables that meet every edge-region and "
             "cross-section target err in f' by %s at 4-5 keV or between the edges, against "
             "0.07 e (40 random starts per edge subset and finer steps gave no better)")
KNOWN_EXCEPTIONS = {
    "Y": ({"f1": 0.115}, K_BELOW_L % ("f' 0.070 e", "up to 600 %", "up to 360 %", "0.111 e")),
    "Zr": ({"f1": 0.135}, K_BELOW_L % ("f' 0.061 e", "up to 35 %", "up to 48 %", "0.131 e")),
    "Nb": ({"f1": 0.104}, K_BELOW_L % ("f' 0.065 e", "up to 315 %", "up to 325 %", "0.101 e")),
    "Mo": ({"f1": 0.101}, K_BELOW_L % ("f' 0.067 e", "up to 576 %", "up to 392 %", "0.098 e")),
    "U": ({"f1": 0.392},
          "the f' tables (mD 3) that carry every edge in the band (the one before left out L2 "
          "and M2, so had no step there and erred 28 % near L2) miss the targets (f' 0.365 e at "
          "best, or fragile solves); the oscillator-strength entry (mD 1, every edge) meets every "
          "other target and errs 0.384 e in f', against 0.35 e"),
}

# What a user checks first: the photoabsorption length just below and just
# above an edge (element, keV).
SPOT_CHECKS = [("Se", 12.4), ("Se", 12.7), ("Ge", 11.0), ("Ge", 11.2), ("Gd", 7.2), ("Gd", 7.3)]

# Outside the band, measured and reported without targets: where tender and
# high-energy beamlines work (keV, log-spaced; 3 % of each edge left out).
OUTSIDE = {"2-4 keV": (2.0, 4.0, 41), "40-120 keV": (40.0, 120.0, 81)}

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
        sets["near"] = ref.near_edge_sets(edges)
        for key, (lo, hi, n) in OUTSIDE.items():
            en = np.geomspace(lo, hi, n)
            lam = np.asarray(model.HC / en, dtype=np.float32).astype(float)
            sets[key] = lam[ref.away(model.HC32 / lam, edges)]
        sets["switch_index"] = ref.switch_index(e["disp_waves"], e["abs_waves"])
        sets["switch"] = ref.fine_points(sets["switch_index"])
        plan.append((name, sets))
    return plan


def plan_waves(sets):
    """The request wavelengths of one element, in the order figures() reads them."""
    return ([sets["band"], sets["lines"]] + [lam for _, lam, _ in sets["near"]]
            + [sets["switch"]] + [sets[key] for key in OUTSIDE])


def answers_sigma(e, lam, got):
    """f0(0) + f' and the cross-section from the library's xr0, xi0."""
    xr0 = np.array([g[0] for g in got])
    xi0 = np.array([g[1] for g in got])
    rho = np.array([g[2] for g in got])
    v = e["A"] * 1.0e24 / (model.NA * rho)
    return -xr0 * math.pi * v / (model.R0 * lam * lam), xi0 * 2 * math.pi * v / lam


def figures(entries, plan, answers):
    """Per element and set (band, lines): f' median, max (e), sigma median,
    max (relative), the energies of both maxima; near: the largest sigma
    error 0.3-3 % from an edge and its energy; steps: per edge in the band
    [edge, true jump, offset of the step or None]; step: the worst offset
    of the edges that jump more than 5 % (1.0 when one has no step);
    false: the largest false step and its energy."""
    out = {}
    pos = [0]
    for name, sets in plan:
        e = entries[name]
        _, edges = ref.true_edges(name)
        fig = {"modes": e["modes"], "disp_waves": e["disp_waves"], "abs_waves": e["abs_waves"],
               "edges": e["edges"], "bad": []}

        def take(lam, record=True):
            """The answers to the next requests: (f1, sigma, ref f1, ref sigma, good)."""
            got = answers[pos[0]:pos[0] + lam.size]
            pos[0] += lam.size
            good = np.array([g[3] == 0 for g in got], dtype=bool)
            if record:
                fig["bad"] += [[float(w), g[3], g[4][:3]] for w, g in zip(lam, got) if g[3] != 0]
            f1, sig = answers_sigma(e, lam, got)
            r1, _, rs = ref.reference(name, e["A"], lam)
            return f1, sig, r1, rs, good

        for key in ("band", "lines"):
            lam = sets[key]
            f1, sig, r1, rs, _ = take(lam)
            d1 = np.abs(f1 - r1)
            ds = np.abs(sig / rs - 1.0)
            fig[key] = [float(np.median(d1)), float(d1.max()), float(np.median(ds)),
                        float(ds.max()), float(model.HC / lam[np.argmax(d1)]),
                        float(model.HC / lam[np.argmax(ds)])]
        near, near_e, worst, steps = 0.0, 0.0, 0.0, []
        for edge, lam, keep in sets["near"]:
            _, sig, _, rs, _ = take(lam)
            ds = np.where(keep, np.abs(sig / rs - 1.0), 0.0)
            i = int(np.argmax(ds))
            if ds[i] > near:
                near, near_e = float(ds[i]), float(model.HC32 / lam[i])
            jump, off = ref.edge_step(lam, sig, rs, edge, edges)
            steps.append([edge, jump, off])
            if jump > 0.05:
                worst = max(worst, 1.0 if off is None else abs(off))
        fig["near"], fig["steps"], fig["step"] = [near, near_e], steps, worst
        lam = sets["switch"]
        fs = [0.0, 0.0]
        if lam.size:
            _, sig, _, rs, _ = take(lam)
            fs = list(ref.false_step(lam, sig, rs, edges, sets["switch_index"]))
        fig["false"] = fs
        # Outside the band: [f' max, its keV, sigma max, its keV, failed requests].
        fig["outside"] = {}
        for key in OUTSIDE:
            lam = sets[key]
            f1, sig, r1, rs, good = take(lam, record=False)
            d1 = np.where(good, np.abs(f1 - r1), 0.0)
            ds = np.where(good, np.abs(sig / rs - 1.0), 0.0)
            i1, i2 = int(np.argmax(d1)), int(np.argmax(ds))
            fig["outside"][key] = [float(d1[i1]), float(model.HC32 / lam[i1]),
                                   float(sig[i2] / rs[i2] - 1.0) if good[i2] else 0.0,
                                   float(model.HC32 / lam[i2]), int((~good).sum())]
        out[name] = fig
    return out


def spot_checks(entries, answers):
    """Photoabsorption length (um) of the SPOT_CHECKS elements against Chantler."""
    rows = []
    for (name, kev), got in zip(SPOT_CHECKS, answers):
        wave = float(np.float32(model.HC / kev))
        rho = got[2]
        length = wave * 1.0e-4 / (2 * math.pi * got[1]) if got[1] > 0 else float("inf")
        mu = xraydb.mu_chantler(name, model.HC32 / wave * 1000.0, photo=True)
        ref_len = 1.0e4 / (mu * rho) if rho > 0 else float("nan")
        rows.append(dict(name=name, kev=kev, ierr=got[3], length=length, ref=ref_len,
                         ratio=ref_len / length,
                         target=ref.near_targets(xraydb.atomic_number(name))[0]))
    return rows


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


def limits(name):
    """The targets of an element: f' max (e), band cross-section cap,
    near-edge cross-section, false step (relative), step offset."""
    z = xraydb.atomic_number(name)
    t1, _ = ref.targets(z)
    tn, tf = ref.near_targets(z)
    return {"f1": t1, "sigma": ref.band_caps(z), "near": tn, "false": tf, "step": ref.NEAR_IN}


def values(fig):
    return {"f1": max(fig["band"][1], fig["lines"][1]),
            "sigma": max(fig["band"][3], fig["lines"][3]),
            "near": fig["near"][0], "false": fig["false"][0], "step": fig["step"]}


LABELS = {"f1": "f' max", "sigma": "sigma max", "near": "near edge", "false": "false step",
          "step": "step"}


def misses(name, fig, ceilings=False):
    lim = limits(name)
    if ceilings and name in KNOWN_EXCEPTIONS:
        lim.update(KNOWN_EXCEPTIONS[name][0])
    val = values(fig)
    out = [LABELS[k] for k in LABELS if val[k] > lim[k]]
    _, true = ref.true_edges(name)
    if any(all(abs(have / e - 1.0) > 1.0e-4 for have in fig["edges"])
           for e in ref.edges_in_band(true)):
        out.append("band edge missing")
    if fig["bad"]:
        out.append("IERR")
    return out


def soft_sigma(name, fig):
    """Whether the band cross-section is above the target it had before the
    edge regions counted (allowed up to the cap where they need it)."""
    return values(fig)["sigma"] > ref.targets(xraydb.atomic_number(name))[1]


# --- the report -----------------------------------------------------------------------

def waves_text(w):
    return " ".join("%.4g" % (model.HC / v) for v in w) if w else "-"


def step_text(fig):
    """The worst step offset of the edges that jump more than 5 %, in %."""
    if not any(j > 0.05 for _, j, _ in fig.get("steps", [])):
        return "-"
    return "none" if fig["step"] >= 1.0 else "%.2f" % (100 * fig["step"])


def write_report(path, figs, prev, lab_probs, mats, before=None, spots=()):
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
    w("Edge regions: for every edge of the element in the band, the energies from")
    w("0.3 % to 3 % of it on each side (the 0.3 % next to the edge, its own width")
    w("where tables disagree, stays out) on a grid of 0.04 % steps; *step*, where")
    w("the cross-section crosses the middle of the true jump, against the edge")
    w("(searched within 3 % and short of the neighbouring edges; edges whose jump")
    w("is above 5 %); *false step*, the largest jump of the cross-section between")
    w("neighbouring energies of that grid, against Chantler's change there, 0.4 %")
    w("or more from every edge, at every energy where the nearest table points")
    w("of the entry change (the only places where the file's model can jump).")
    w("")
    w("Targets (maximum over both sets): Z <= 42: |df'| <= 0.07 e and |ds|/s <= 2.5 %;")
    w("Z = 43-54: 0.3 e and 5.5 %; Z >= 55: 0.35 e and 9 %. Where a correct edge")
    w("needs it, the band cross-section may exceed that up to 4 % (Z <= 42), 7 %")
    w("(43-54) or 10 % (>= 55). Edge regions: cross-section within 10 % (Z <= 54)")
    w("or 20 % (Z >= 55); every step within 0.3 % of its edge; no false step above")
    w("5 % (Z <= 54) or 8 % (Z >= 55); every edge in the band in the entry.")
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
    soft = [n for n, f in figs.items() if soft_sigma(n, f) and not misses(n, f)]
    if soft:
        w("Above the band cross-section target but within its cap, for their edges: %s."
          % ", ".join(soft))
    w("")
    w("## Edge regions")
    w("")
    w("Per element: the edges in the band, the largest cross-section error from")
    w("0.3 % to 3 % of them (%) and its energy (keV), the worst step offset of the")
    w("edges that jump more than 5 % (% of the edge energy; none: no step within")
    w("3 %), the largest false step (%) and its energy; *before*: the file before")
    w("this change, measured the same way.")
    w("")
    w("Edges: name, energy (keV) and where the step lies against it (% of the")
    w("edge energy; * a jump of 5 % or less, which the step target leaves out).")
    w("")
    w("| El | edges in band: step % | near s max % | at keV | worst step % | false step % | at keV |"
      " before near % | before step % | before false % |")
    w("|---|---|---|---|---|---|---|---|---|---|")
    for name, f in figs.items():
        b = before.get(name) if before else None
        names, true = ref.true_edges(name)
        band = ", ".join("%s %g: %s%s" % (
            names[true.index(e)] if e in true else "?", e,
            "none" if off is None else "%+.2f" % (round(100 * off, 2) or 0.0), "" if j > 0.05 else " *")
            for e, j, off in f["steps"]) or "-"
        w("| %s | %s | %.2f | %s | %s | %.2f | %s | %s | %s | %s |" % (
            name, band, 100 * f["near"][0], "%.3f" % f["near"][1] if f["steps"] else "-",
            step_text(f), 100 * f["false"][0], "%.3f" % f["false"][1] if f["false"][0] else "-",
            "%.1f" % (100 * b["near"][0]) if b and "near" in b else "-",
            step_text(b) if b and "steps" in b else "-",
            "%.2f" % (100 * b["false"][0]) if b and "false" in b else "-"))
    if spots:
        w("")
        w("## Spot checks")
        w("")
        w("Photoabsorption length (1/mu, the element at its own density) just below")
        w("and just above an edge, against Chantler.")
        w("")
        w("| element | keV | length (um) | Chantler (um) | ratio |")
        w("|---|---|---|---|---|")
        for sp in spots:
            w("| %s | %g | %.4g | %.4g | %.3f |" % (sp["name"], sp["kev"], sp["length"],
                                                  sp["ref"], sp["length"] / sp["ref"]))
    w("")
    w("## Outside the band")
    w("")
    w("Measured, no targets yet: per element the largest |df'| (e) and the")
    w("largest relative cross-section error (signed, %) with their energies,")
    w("%s, 3 %% of each edge left out; *fail*: requests that return an error" % (
        " and ".join("%s (%d energies)" % (k, v[2]) for k, v in OUTSIDE.items())))
    w("there (the solve of the table modes).")
    w("")
    keys = list(OUTSIDE)
    w("| El | " + " | ".join("%s f' max | at keV | s err %% | at keV | fail" % k for k in keys) + " |")
    w("|---|" + "---|---|---|---|---|" * len(keys))
    for name, f in figs.items():
        cells = []
        for k in keys:
            o = f["outside"][k]
            cells += ["%.3f" % o[0], "%.3g" % o[1], "%+.1f" % (100 * o[2]), "%.3g" % o[3],
                      "%d" % o[4]]
        w("| %s | %s |" % (name, " | ".join(cells)))
    if KNOWN_EXCEPTIONS:
        w("")
        w("## Known exceptions")
        w("")
        w("Entries that miss their targets; the accuracy test holds them to the")
        w("ceilings given (a little above their present figures), so they cannot")
        w("get worse.")
        w("")
        for name, (ceil, why) in KNOWN_EXCEPTIONS.items():
            w("- %s (%s): %s." % (name, ", ".join(
                "%s <= %s" % (LABELS[k], "%.3f e" % v if k == "f1" else "%.1f %%" % (100 * v))
                for k, v in ceil.items()), why))
    if before:
        w("")
        w("## Effect of the last change")
        w("")
        w("Figures (maximum over both sets) of the elements whose entries changed,")
        w("against the file before the change, measured the same way; every other")
        w("element keeps its entry and figures.")
        w("")
        w("| El | before mD mA | before f' max | before s max % | before near % | before step %"
          " | before false % | now mD mA | now f' max | now s max % | now near % | now step %"
          " | now false % |")
        w("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        for name, f in figs.items():
            b = before.get(name)
            if not b or (b["modes"] == f["modes"] and b["disp_waves"] == f["disp_waves"]
                         and b["abs_waves"] == f["abs_waves"]
                         and b["band"] == f["band"] and b["lines"] == f["lines"]):
                continue
            w("| %s | %d %d | %.3f | %.2f | %s | %s | %s | %d %d | %.3f | %.2f | %.1f | %s | %.2f |" % (
                name, b["modes"][1], b["modes"][2], max(b["band"][1], b["lines"][1]),
                100 * max(b["band"][3], b["lines"][3]),
                "%.1f" % (100 * b["near"][0]) if "near" in b else "-",
                step_text(b) if "steps" in b else "-",
                "%.2f" % (100 * b["false"][0]) if "false" in b else "-",
                f["modes"][1], f["modes"][2],
                max(f["band"][1], f["lines"][1]), 100 * max(f["band"][3], f["lines"][3]),
                100 * f["near"][0], step_text(f), 100 * f["false"][0]))
    w("")
    w("## Edges in the file")
    w("")
    w("The edges of an entry also give the nearest-edge output. Entries in mD 1")
    w("carry every edge above 10 eV; entries in mD 3 a subset that keeps the")
    w("solve of DISINT well conditioned: K first, every edge in or near the band,")
    w("and a few of the next lower ones without near-duplicates. Every entry")
    w("whose cross-section comes from f'' (mA 5) carries an edge below 8 Angstrom")
    w("(1.55 keV; from Tm on, where that lies below the M edges, M4 or N1), which")
    w("keeps f'' and the cross-section positive there (from Tb on, where 8")
    w("Angstrom lies below the M3 edge). Every entry carries every edge of its")
    w("element in the band, and every element with an edge in the band takes")
    w("its cross-section from f'' (mA 5): a mu/rho table (mA 4) interpolates")
    w("between its two nearest points, which straddle an edge on one side of it")
    w("or the other whatever the points. Energies in keV.")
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
        for lam in plan_waves(sets):
            requests += [[name, float(w), 0.0] for w in lam]
    n_el = len(requests)
    lab = [[name, w, 0.0] for name in order for w in (CU_KA1, MO_KA1)]
    lines = [CU_KA1, MO_KA1]
    mat = [[code, w, rho] for code, rho in MATERIALS for w in lines]
    spot = [[name, float(np.float32(model.HC / kev)), 0.0] for name, kev in SPOT_CHECKS]
    with tempfile.TemporaryDirectory() as tmp:
        ans = run_requests(os.path.abspath(args.lib), os.path.abspath(args.atom),
                           requests + lab + mat + spot, tmp)
    figs = figures(entries, plan, ans[:n_el])
    lab_probs = ["%s at %.7g: IERR %d %s" % (r[0], r[1], a[3], " / ".join(a[4][:3]))
                 for r, a in zip(lab, ans[n_el:n_el + len(lab)]) if a[3] != 0 or a[4]]
    mats = material_ratios(ans[n_el + len(lab):n_el + len(lab) + len(mat)], lines)
    spots = spot_checks(entries, ans[n_el + len(lab) + len(mat):])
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
        write_report(args.out, figs, prev, lab_probs, mats, before, spots)
    failed = []
    for name, f in figs.items():
        ms = misses(name, f, ceilings=True)
        if ms:
            lim = limits(name)
            if name in KNOWN_EXCEPTIONS:
                lim.update(KNOWN_EXCEPTIONS[name][0])
            val = values(f)
            failed.append("%s: %s (%s)" % (name, ", ".join(ms), "; ".join(
                "%s %.4g, limit %.4g" % (LABELS[k], val[k], lim[k]) for k in LABELS)))
    failed += lab_probs
    for m in mats:
        rx, ri = m["xr0"] / m["rxr0"], m["xi0"] / m["rxi0"]
        if m["ierr"] != 0 or abs(rx - 1) > XR0_TOL or abs(ri - 1) > XI0_TOL:
            failed.append("%s at %.7g A: xr0 ratio %.4f, xi0 ratio %.4f, IERR %d" % (
                m["code"], m["wave"], rx, ri, m["ierr"]))
    for sp in spots:
        if sp["ierr"] != 0 or abs(sp["ratio"] - 1) > sp["target"]:
            failed.append("%s at %g keV: photoabsorption length %.4g um, Chantler %.4g um,"
                          " IERR %d" % (sp["name"], sp["kev"], sp["length"], sp["ref"], sp["ierr"]))
    ok = len(figs) - sum(1 for n, f in figs.items() if misses(n, f))
    print("%d of %d elements meet their targets" % (ok, len(figs)))
    if args.check:
        for ln in failed:
            print("FAIL: " + ln)
        return 1 if failed else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
