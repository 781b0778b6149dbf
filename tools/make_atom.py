#!/usr/bin/python3
"""Write data/atom.zyt, the per-element database, from public reference data.

Sources (Debian packages): python3-xraydb (Elam edge energies, Chantler f'
and f'' and photoabsorption, atomic weights, densities), python3-gemmi (the
International Tables 1992 four-Gaussian scattering-factor coefficients).
Fits use numpy/scipy through the formulas of zyt_atom_model.py, which are
those the library evaluates.

The output is deterministic: fixed element order, fixed number formatting,
no timestamps. Usage: make_atom.py [output directory or file]; the default
is data/atom.zyt.
"""
import json
import math
import os
import sys

import numpy as np
import gemmi
import xraydb
from scipy.optimize import least_squares, lsq_linear

sys.dont_write_bytecode = True  # keep the tree clean of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atom_reference as ref  # noqa: E402
import zyt_atom_model as model  # noqa: E402

Z_MAX = 92
EDGE_ORDER = ["K", "L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5",
              "N1", "N2", "N3", "N4", "N5", "N6", "N7"]
MIN_EDGE_EV = 10.0

# Fit of the oscillator strengths: energies from 1 to 200 keV, points close
# to an edge left out (the model's edges are sharp steps, the reference is
# not). The 3-50 keV band counts fully, the rest with a lower weight, so the
# strengths stay sensible outside the band too.
FIT_LO, FIT_HI, FIT_N = 1.0, 200.0, 600
EDGE_GAP = 0.025
BAND_LO, BAND_HI = 3.0, 50.0
OUTSIDE_WEIGHT = 0.1
SIGMA_F1 = 0.05          # electrons
SIGMA_F2 = 0.04          # relative
# Where the shell model gives the cross-section, the library uses f'' for
# nothing the caller sees, so f' (which enters xr0 and every Xrh) gets the
# larger share of the fit.
SIGMA_F2_SHELL = 0.15
# Weak pull of every strength toward its subshell's electron count: keeps
# strengths that the data hardly constrain (edges far below 1 keV) physical.
PRIOR_WEIGHT = 0.02

# Absorption: the shell model is taken where it meets these on the 3-50 keV
# check grid and beats the f''-based cross-section; otherwise mode 5.
SHELL_Z = (6, 54)
# Li, Be and B lie below the shell model's range and their f'' is far from
# the reference (one steep power law far above the only edges): they get a
# mu/rho table (mode 4) at five energies spanning the band; the library
# interpolates mu/rho = c lambda^3 - d lambda^4 between the two nearest.
TABLE_Z = (3, 5)
TABLE_KEV = [3.3, 6.0, 11.0, 20.0, 38.0]
TARGET_MEDIAN, TARGET_MAX = 0.04, 0.12

# Subshell order of the Madelung rule, (n, l).
MADELUNG = [(1, 0), (2, 0), (2, 1), (3, 0), (3, 1), (4, 0), (3, 2), (4, 1), (5, 0),
            (4, 2), (5, 1), (6, 0), (4, 3), (5, 2), (6, 1), (7, 0), (5, 3), (6, 2),
            (7, 1)]
EDGE_SUBSHELL = {"K": (1, 0, 0), "L1": (2, 0, 0), "L2": (2, 1, 0), "L3": (2, 1, 1),
                 "M1": (3, 0, 0), "M2": (3, 1, 0), "M3": (3, 1, 1), "M4": (3, 2, 0),
                 "M5": (3, 2, 1), "N1": (4, 0, 0), "N2": (4, 1, 0), "N3": (4, 1, 1),
                 "N4": (4, 2, 0), "N5": (4, 2, 1), "N6": (4, 3, 0), "N7": (4, 3, 1)}

# Debye temperatures (K). "K" marks values of C. Kittel, Introduction to
# Solid State Physics (8th ed., Wiley 2005), table of Debye temperatures;
# "E" marks our own estimates from chemically similar neighbours, for
# elements without a value there (gases, radioactive and some rare-earth
# elements); B of those is a rough guide only.
DEBYE_THETA = {
    "H": (110, "E"), "He": (30, "E"), "Li": (344, "K"), "Be": (1440, "K"),
    "B": (1480, "E"), "C": (2230, "K"), "N": (70, "E"), "O": (90, "E"),
    "F": (80, "E"), "Ne": (75, "K"), "Na": (158, "K"), "Mg": (400, "K"),
    "Al": (428, "K"), "Si": (645, "K"), "P": (500, "E"), "S": (250, "E"),
    "Cl": (115, "E"), "Ar": (92, "K"), "K": (91, "K"), "Ca": (230, "K"),
    "Sc": (360, "K"), "Ti": (420, "K"), "V": (380, "K"), "Cr": (630, "K"),
    "Mn": (410, "K"), "Fe": (470, "K"), "Co": (445, "K"), "Ni": (450, "K"),
    "Cu": (343, "K"), "Zn": (327, "K"), "Ga": (320, "K"), "Ge": (374, "K"),
    "As": (282, "K"), "Se": (90, "K"), "Br": (100, "E"), "Kr": (72, "K"),
    "Rb": (56, "K"), "Sr": (147, "K"), "Y": (280, "K"), "Zr": (291, "K"),
    "Nb": (275, "K"), "Mo": (450, "K"), "Tc": (450, "E"), "Ru": (600, "K"),
    "Rh": (480, "K"), "Pd": (274, "K"), "Ag": (225, "K"), "Cd": (209, "K"),
    "In": (108, "K"), "Sn": (200, "K"), "Sb": (211, "K"), "Te": (153, "K"),
    "I": (106, "E"), "Xe": (64, "K"), "Cs": (38, "K"), "Ba": (110, "K"),
    "La": (142, "K"), "Ce": (146, "E"), "Pr": (150, "E"), "Nd": (155, "E"),
    "Pm": (160, "E"), "Sm": (165, "E"), "Eu": (125, "E"), "Gd": (200, "K"),
    "Tb": (175, "E"), "Dy": (210, "K"), "Ho": (190, "E"), "Er": (190, "E"),
    "Tm": (200, "E"), "Yb": (120, "K"), "Lu": (210, "K"), "Hf": (252, "K"),
    "Ta": (240, "K"), "W": (400, "K"), "Re": (430, "K"), "Os": (500, "K"),
    "Ir": (420, "K"), "Pt": (240, "K"), "Au": (165, "K"), "Hg": (71.9, "K"),
    "Tl": (78.5, "K"), "Pb": (105, "K"), "Bi": (119, "K"), "Po": (80, "E"),
    "At": (80, "E"), "Rn": (64, "E"), "Fr": (38, "E"), "Ra": (90, "E"),
    "Ac": (125, "E"), "Th": (163, "K"), "Pa": (185, "E"), "U": (207, "K"),
}
# Measured room-temperature B (square Angstrom) where we take it instead of
# the Debye model.
MEASURED_B = {
    "Si": (0.4632, "V. F. Sears & S. A. Shelley, Acta Cryst. A47 (1991) 441"),
}
# Elements that are no solid crystal at 293 K (gases, liquids) and the alkali
# metals, whose soft metal is no guide to the atom in a salt (Na metal 5.9,
# Na in NaCl 1.6): the B of the atom as it is typically bound in inorganic
# crystals at 293 K, the fallback for a user's crystal that gives none.
# Typical values of room-temperature refinements (alkali halides: B. T. M.
# Willis and A. W. Pryor, Thermal Vibrations in Crystallography, Cambridge
# 1975; oxides, nitrides: the refinements cited in coord.zyt), rounded; the
# noble gases occur in no such crystal and take the B of a loosely held atom.
IN_COMPOUNDS_B = {
    "H": (3.0, "H in inorganic hydrates and hydroxides"),
    "He": (1.5, "a loosely held atom (no salt holds He)"),
    "Li": (1.0, "Li in LiF, LiNbO3, LiTaO3"),
    "N": (0.7, "N in nitrides and ammonium salts"),
    "O": (0.7, "O in oxides and oxysalts"),
    "F": (0.8, "F in LiF, CaF2, MgF2, BaF2"),
    "Ne": (1.5, "a loosely held atom (no salt holds Ne)"),
    "Na": (1.6, "Na in NaCl and other sodium salts"),
    "Cl": (1.5, "Cl in NaCl, KCl, CsCl, AgCl"),
    "Ar": (1.5, "a loosely held atom (no salt holds Ar)"),
    "K": (1.6, "K in KCl, KBr, KDP, muscovite"),
    "Br": (1.8, "Br in KBr and other bromides"),
    "Kr": (1.5, "a loosely held atom (no salt holds Kr)"),
    "Rb": (1.8, "Rb in rubidium halides"),
    "Xe": (1.5, "a loosely held atom (no salt holds Xe)"),
    "Cs": (1.9, "Cs in CsCl and CsI"),
    "Hg": (1.7, "Hg in HgTe and HgS"),
    "Rn": (1.5, "a loosely held atom (no salt holds Rn)"),
    "Fr": (1.9, "as Cs in its salts"),
}


def fmt(v, digits=6):
    """Fixed formatting: %g with the given significant digits, no '+' in exponents."""
    if v == 0:
        return "0"
    s = "%.*g" % (digits, v)
    if "e" in s:
        mant, exp = s.split("e")
        s = "%se%d" % (mant, int(exp))
    return s


def occupancies(z):
    """Electrons per edge subshell of the ground state (Madelung filling, j-split)."""
    left = z
    per = {}
    for n, l in MADELUNG:
        t = min(2 * (2 * l + 1), left)
        left -= t
        if l == 0:
            per[(n, l, 0)] = t
        else:
            per[(n, l, 0)] = t * (2 * l) / (4 * l + 2)
            per[(n, l, 1)] = t * (2 * l + 2) / (4 * l + 2)
        if left == 0:
            break
    return {name: per.get(key, 0.0) for name, key in EDGE_SUBSHELL.items()}


def element_edges(sym):
    edges = xraydb.xray_edges(sym)
    names = [n for n in EDGE_ORDER if n in edges and edges[n].energy > MIN_EDGE_EV]
    return names, [round(edges[n].energy / 1000.0, 6) for n in names]


def away_from_edges(energy, edges, gap):
    keep = np.ones(energy.size, dtype=bool)
    for e in edges:
        keep &= np.abs(energy / e - 1.0) > gap
    return energy[keep]


def fit_strengths(sym, z, f0, names, edges, sigma_f2=SIGMA_F2):
    if not edges:
        return []
    en = away_from_edges(np.geomspace(FIT_LO, FIT_HI, FIT_N), edges, EDGE_GAP)
    t1 = z + xraydb.f1_chantler(sym, en * 1000.0) - f0
    t2 = xraydb.f2_chantler(sym, en * 1000.0)
    a1, a2 = model.dispersion_matrices(en, edges)
    w = np.where((en >= BAND_LO) & (en <= BAND_HI), 1.0, OUTSIDE_WEIGHT)
    occ = occupancies(z)
    n0 = np.array([max(occ[n], 0.5) for n in names])
    prior = PRIOR_WEIGHT * math.sqrt(en.size)
    a = np.vstack([a1 * (w / SIGMA_F1)[:, None],
                   a2 * (w / (sigma_f2 * t2))[:, None],
                   np.diag(prior / n0)])
    b = np.concatenate([t1 * w / SIGMA_F1, w / sigma_f2, np.full(len(names), prior)])
    upper = 4.0 * n0 + 2.0
    g = lsq_linear(a, b, bounds=(np.zeros(len(names)), upper), method="bvls").x
    g = np.clip(g, 0.0, upper)
    # Round as written, so checks below see the file's numbers.
    return [float(fmt(v, 5)) for v in g]


def check_grid(edges):
    return away_from_edges(np.geomspace(BAND_LO, BAND_HI, 200), edges, 0.03)


def reference_cross_section(sym, mass, energy):
    """Chantler photoabsorption per atom, square Angstrom."""
    mu = xraydb.mu_chantler(sym, energy * 1000.0, photo=True)
    return mu * mass * 1.0e16 / model.NA


def fit_shell(sym, z, mass, names, edges, strengths):
    """Screening constants of the shell model, or None when mode 5 does better."""
    if not (SHELL_Z[0] <= z <= SHELL_Z[1]) or not edges:
        return None, None
    en = away_from_edges(np.geomspace(FIT_LO, 100.0, 300), edges, EDGE_GAP)
    ref = reference_cross_section(sym, mass, en)
    lam = model.HC / en
    w = np.where((en >= BAND_LO) & (en <= BAND_HI), 1.0, 0.2)
    e_k = edges[0]
    # Start values: the screening that puts each hydrogen-like edge on the
    # real one (K; mean of L1-L3; of M1-M3; of M4-M5; of N1-N3).
    real = dict(zip(names, edges))
    groups = [(1, ["K"]), (2, ["L1", "L2", "L3"]), (3, ["M1", "M2", "M3"]),
              (3, ["M4", "M5"]), (4, ["N1", "N2", "N3"])]
    s0 = np.zeros(5)
    used = []
    for k, (n, grp) in enumerate(groups):
        have = [real[g] for g in grp if g in real]
        used.append(bool(have))
        if have:
            s0[k] = z - n * math.sqrt(np.mean(have) / (model.HC * model.RYD))
    used = np.array(used)

    def unpack(p):
        s = s0.copy()
        s[used] = p
        return s

    def resid(p):
        sd, sq, beyond = model.shell_cross_section(lam, z, unpack(p), e_k)
        tot = np.maximum(sd + sq, 1e-30)
        r = np.log(tot / ref) * w
        return np.where(beyond, 5.0, r)

    # The N edge must stay beyond 12.4 Angstrom (1 keV) so that the usual
    # wavelengths never reach the library's "too long wave" fallback.
    lo = np.full(5, -3.0)
    lo[4] = max(-3.0, z - math.sqrt(16.0 / (model.RYD * 12.4)))
    # One screening per shell makes one edge per shell: keep it at or below
    # the lowest real subshell edge, or below the 3-50 keV band when the real
    # edges lie below it, so that no screened edge falls inside the band
    # where the real shell does not absorb yet.
    # (The K shell starts at the file's edge whatever its screening.)
    for k, (n, grp) in enumerate(groups):
        have = [real[g] for g in grp if g in real]
        if have and k > 0:
            e_top = max(1.02 * min(have), 0.97 * BAND_LO)
            lo[k] = max(lo[k], z - n * math.sqrt(e_top / (model.HC * model.RYD)))
    hi = np.full(5, z - 0.3)
    lo, hi = lo[used], hi[used]
    p0 = np.clip(s0[used], lo + 1e-6, hi - 1e-6)
    fit = least_squares(resid, p0, bounds=(lo, hi), x_scale=1.0)
    s = [float(fmt(v, 5)) for v in unpack(fit.x)]
    if s[0] == 0.0:
        s[0] = 1e-4          # zero s1 means "no constants" to the library
    grid = check_grid(edges)
    lam_g = model.HC / grid
    ref_g = reference_cross_section(sym, mass, grid)
    sd, sq, beyond = model.shell_cross_section(lam_g, z, s, e_k)
    # No fallback warning at the usual laboratory lines.
    _, _, lab = model.shell_cross_section(np.array([1.54056, 0.70930]), z, s, e_k)
    if beyond.any() or lab.any():
        return None, None
    err1 = np.abs((sd + sq) / ref_g - 1.0)
    _, d2 = model.dispersion(grid, edges, strengths)
    err5 = np.abs(2 * model.R0 * lam_g * d2 / ref_g - 1.0)
    meets = np.median(err1) <= TARGET_MEDIAN and err1.max() <= TARGET_MAX
    better = (np.median(err1) < np.median(err5)) and (err1.max() < err5.max())
    if meets or better:
        return s, (np.median(err1), err1.max())
    return None, None


def debye_waller(sym, mass):
    if sym in MEASURED_B:
        b, src = MEASURED_B[sym]
        return b, "B measured: " + src
    if sym in IN_COMPOUNDS_B:
        b, src = IN_COMPOUNDS_B[sym]
        return b, "B typical in inorganic crystals, 293 K: " + src
    theta, kind = DEBYE_THETA[sym]
    b = model.debye_b(theta, mass)
    src = "Kittel" if kind == "K" else "estimate"
    return float(fmt(b, 4)), "B from Debye theta=%s K (%s), 293 K" % (fmt(theta), src)


def wrap(values, per_line):
    return [" ".join(values[i:i + per_line]) for i in range(0, len(values), per_line)]


def previous_entry(z):
    """The oscillator-strength entry (mD 1, mA 1/4/5) as shipped before the
    table modes were chosen per element; the search compares against it and
    keeps it where it does better."""
    sym = xraydb.atomic_symbol(z)
    mass = float(xraydb.atomic_mass(sym))
    rho = float(xraydb.atomic_density(sym))
    coef = gemmi.Element(sym).it92
    a = [float(v) for v in coef.a]
    b = [float(v) for v in coef.b]
    c = float(coef.c)
    f0 = c + sum(a)
    names, edges = element_edges(sym)
    g = fit_strengths(sym, z, f0, names, edges)
    shell, _ = fit_shell(sym, z, mass, names, edges, g)
    m_abs = 1 if shell else 5
    table = None
    if TABLE_Z[0] <= z <= TABLE_Z[1]:
        m_abs = 4
        lam_t = [float(fmt(model.HC / e, 6)) for e in TABLE_KEV]
        mu_t = xraydb.mu_chantler(sym, np.array([model.HC / v for v in lam_t]) * 1000.0,
                                  photo=True)
        table = (lam_t, [float(fmt(v, 6)) for v in mu_t])
    if shell:
        g = fit_strengths(sym, z, f0, names, edges, SIGMA_F2_SHELL)
    return dict(sym=sym, z=z, mass=mass, rho=rho, a=a, b=b, c=c, names=names, edges=edges,
                g=g, shell=shell, table=table, mA=m_abs, mD=1)


def library_f0(entry):
    """f0(0) as the library sums the written coefficients, in single precision."""
    a = [np.float32(fmt(v, 6)) for v in entry["a"]]
    s = np.float32(fmt(entry["c"], 6))
    for v in a:
        s = np.float32(s + v)
    return float(s)


def table_energies_ev(waves):
    """Energies (eV) of table wavelengths as the library has them (float32)."""
    lam = np.array([float(w) for w in waves]).astype(np.float32).astype(float)
    return float(np.float32(model.HC)) / lam * 1000.0


def dispersion_table(entry, waves):
    """df1 (as Z + f' - f0(0)) and f'' of Chantler at the table wavelengths."""
    f0 = library_f0(entry)
    ev = table_energies_ev(waves)
    f1 = [entry["z"] + ref.chantler_point(entry["sym"], e, "f1") - f0 for e in ev]
    f2 = [ref.chantler_point(entry["sym"], e, "f2") for e in ev]
    return [float(fmt(v, 7)) for v in f1], [float(fmt(v, 7)) for v in f2]


def absorption_table(entry, waves):
    """Chantler photoabsorption mu/rho (cm2/g) at the table wavelengths."""
    ev = table_energies_ev(waves)
    return [float(fmt(ref.chantler_point(entry["sym"], e, "mu_photo"), 7)) for e in ev]


def apply_choice(entry, choice):
    """The entry with the stored choice of modes and tables applied."""
    e = dict(entry)
    if not choice:
        return e
    if choice.get("mD") == 3:
        keep = choice["edges"]
        e["names"] = [n for n in entry["names"] if n in keep]
        e["edges"] = [v for n, v in zip(entry["names"], entry["edges"]) if n in keep]
        e["mD"] = 3
        e["disp_waves"] = [float(w) for w in choice["disp_waves"]]
        e["df1t"], e["df2t"] = dispersion_table(entry, choice["disp_waves"])
    if "mA" in choice:
        e["mA"] = choice["mA"]
        e["shell"] = entry["shell"] if e["mA"] == 1 else None
        e["table"] = None
        if e["mA"] == 4:
            e["table"] = ([float(w) for w in choice["abs_waves"]],
                          absorption_table(entry, choice["abs_waves"]))
    return e


def element_entry(e, bsrc_b):
    bw, bsrc = bsrc_b
    sym, z = e["sym"], e["z"]
    names, edges = e["names"], e["edges"]
    lines = ["#%-4s" % sym]
    lines.append("; %s, Z=%d; edges %s" % (sym, z, " ".join(names) if names else "none"))
    lines.append("; " + bsrc)
    if e["mD"] == 3:
        lines.append("; dispersion: Chantler f' (as df1 = Z + f' - f0(0)) and f'' at 5 wavelengths")
    if e["mA"] == 1:
        lines.append("; absorption: shell model, screening fitted to Chantler photoabsorption")
    elif e["mA"] == 4:
        lines.append("; absorption: Chantler photoabsorption mu/rho (cm2/g) at 5 wavelengths")
    else:
        lines.append("; absorption: from f''")
    lines.append("1 %d %d 1" % (e["mD"], e["mA"]))
    lines.append("%d %s %s" % (z, fmt(e["mass"], 7), fmt(e["rho"], 6)))
    a, b, c = e["a"], e["b"], e["c"]
    lines.append(" ".join(fmt(v, 6) for pair in zip(a[:2], b[:2]) for v in pair))
    lines.append(" ".join(fmt(v, 6) for pair in zip(a[2:], b[2:]) for v in pair) + " " + fmt(c, 6))
    lines.append("%d" % len(edges))
    if edges:
        lines.extend(wrap([fmt(v, 6) for v in edges], 8))
        if e["mD"] == 1:
            lines.extend(wrap([fmt(v, 5) for v in e["g"]], 8))
        else:
            lines.append(" ".join(fmt(v, 7) for v in e["disp_waves"]))
            lines.append(" ".join(fmt(v, 7) for v in e["df1t"]))
            lines.append(" ".join(fmt(v, 7) for v in e["df2t"]))
    if e["mA"] == 1:
        lines.append(" ".join(fmt(v, 5) for v in e["shell"]))
    if e["mA"] == 4:
        lines.append(" ".join(fmt(v, 7) for v in e["table"][0]))
        lines.append(" ".join(fmt(v, 7) for v in e["table"][1]))
    lines.append("%s 293" % fmt(bw, 4))
    return lines


CHOICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atom_choices.json")


def load_choices(path=CHOICES):
    """Per element the modes and table wavelengths chosen by search_atom.py."""
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return json.load(f)["elements"]


def file_lines(entries_by_z, choices):
    lines = HEADER.split("\n")
    for z in range(1, Z_MAX + 1):
        prev = entries_by_z[z]
        e = apply_choice(prev, choices.get(prev["sym"]))
        lines.extend(element_entry(e, debye_waller(prev["sym"], prev["mass"])))
    for ln in lines:
        if len(ln) > 80:
            raise SystemExit("line longer than 80 characters: " + ln)
    return lines


def write_file(out, lines):
    """Whole or not at all: a temporary file beside the target, then rename."""
    tmp = out + ".tmp"
    with open(tmp, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out)


HEADER = """\
; atom.zyt - per-element data for zyt, written by tools/make_atom.py.
; Do not edit by hand: run "make data" to regenerate.
; Sources: python3-xraydb (W. T. Elam et al. edge energies; C. T. Chantler,
;   NIST FFAST f', f'' and photoabsorption; atomic weights and densities),
;   python3-gemmi (International Tables 1992 four-Gaussian coefficients).
; Fitted for 4-40 keV (docs/data-accuracy.md gives the errors per element).
; Records per element: modes (mF mD mA mW); Z A rho; 9 coefficients
;   a1 b1 a2 b2 / a3 b3 a4 b4 c; number of edges; edges (keV, true
;   energies, K first); mD=1: oscillator strengths | mD=3: 5 wavelengths
;   (A), then df1 and df2 at them; [screening constants s1..s5 when mA=1 |
;   5 wavelengths (A) and 5 mu/rho (cm2/g) when mA=4]; B (A^2) and T0 (K).
; Modes and table wavelengths per element: tools/search_atom.py, which
;   minimises the errors against Chantler over 4-40 keV and the lines of
;   wave.zyt in the library's own arithmetic; stored in
;   tools/atom_choices.json. Table values are Chantler's at the table
;   wavelengths: df1 = Z + f' - f0(0), f'', photoabsorption mu/rho.
; mD=3 entries carry K, every edge in or near the band and a few lower
;   edges without near-duplicates, so that the local solve stays well
;   conditioned; mD=1 entries every edge above 10 eV.
; Oscillator strengths (mD=1): bounded linear least squares of the edge
;   model to Chantler f' (as Z+f'-f0(0)) and f'' over 1-200 keV (3-50 keV
;   weighted fully), points within 2.5% of an edge left out, a weak pull
;   toward the subshell electron counts, 0 <= g <= 4n+2.
; Absorption mode 1: screening constants fitted to the Chantler
;   photoabsorption by nonlinear least squares in log.
; Debye-Waller: B at 293 K from the Debye model B = 6h^2/(m k theta)
;   (phi(x)/x + 1/4), x = theta/293, unless a measured value is named;
;   gases, liquids and the alkali metals: the typical B of the atom in
;   inorganic crystals at 293 K (their own solid is no guide to a compound).
;"""


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")
    if os.path.isdir(out):
        out = os.path.join(out, "atom.zyt")
    entries = {z: previous_entry(z) for z in range(1, Z_MAX + 1)}
    write_file(out, file_lines(entries, load_choices()))


if __name__ == "__main__":
    main()
