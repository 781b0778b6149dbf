"""The reference data and the energy sets on which atom.zyt is fitted and checked.

Reference: Chantler f', f'' and photoabsorption (python3-xraydb). Two sets:
600 energies log-spaced over the band, and the lines of wave.zyt with a few
round energies; points within 3 % of a true edge of the element left out
(the model's edges are sharp, the reference's have width and structure).
"""
import json
import math
import os

import numpy as np
import xraydb

import zyt_atom_model as model

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BAND_LO, BAND_HI, BAND_N = 4.0, 40.0, 600
ROUND_KEV = [10.0, 12.0, 15.0, 20.0, 25.0, 30.0]
EDGE_GAP = 0.03
EDGE_ORDER = ["K", "L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5",
              "N1", "N2", "N3", "N4", "N5", "N6", "N7"]
MIN_EDGE_EV = 10.0


def true_edges(sym):
    """(names, energies in keV) of the element's edges above 10 eV, K first."""
    edges = xraydb.xray_edges(sym)
    names = [n for n in EDGE_ORDER if n in edges and edges[n].energy > MIN_EDGE_EV]
    return names, [round(edges[n].energy / 1000.0, 6) for n in names]


def line_waves():
    """Wavelengths (Angstrom) of the lines of data/wave.zyt, in file order."""
    out = []
    with open(os.path.join(ROOT, "data", "wave.zyt")) as f:
        for ln in f:
            if ln.startswith("#"):
                out.append(float(ln[7:23]))
    return out


def away(energy, edges):
    keep = np.ones(energy.size, dtype=bool)
    for e in edges:
        keep &= np.abs(energy / e - 1.0) > EDGE_GAP
    return keep


def energy_sets(edges):
    """{"band": waves, "lines": waves}: request wavelengths (float32 values)."""
    band = model.HC / np.geomspace(BAND_LO, BAND_HI, BAND_N)
    lines = np.array(line_waves() + [model.HC / e for e in ROUND_KEV])
    out = {}
    for key, lam in (("band", band), ("lines", lines)):
        lam = np.asarray(lam, dtype=np.float32).astype(float)
        out[key] = lam[away(model.HC32 / lam, edges)]
    return out


def reference(sym, mass, lam):
    """(Z + f' total, f'', photoabsorption cross-section A^2) at wavelengths."""
    ev = model.HC32 / np.asarray(lam) * 1000.0
    z = xraydb.atomic_number(sym)
    f1 = z + xraydb.f1_chantler(sym, ev)
    f2 = xraydb.f2_chantler(sym, ev)
    mu = xraydb.mu_chantler(sym, ev, photo=True)
    return f1, f2, mu * mass * 1.0e16 / model.NA


def mu_rho(sym, lam):
    return xraydb.mu_chantler(sym, model.HC32 / np.asarray(lam, dtype=float) * 1000.0, photo=True)


def targets(z):
    """(f' max in electrons, cross-section max relative) for element Z."""
    if z <= 42:
        return 0.07, 0.025
    if z <= 54:
        return 0.3, 0.055
    return 0.35, 0.09


_ROWS = {}


def _chantler_row(sym):
    if sym not in _ROWS:
        db = xraydb.get_xraydb()
        ctab = db.tables["Chantler"]
        row = db.query(ctab).filter(ctab.c.element == sym).one()
        _ROWS[sym] = {k: np.array(json.loads(getattr(row, k)))
                      for k in ("energy", "f1", "f2", "mu_photo")}
    return _ROWS[sym]


def chantler_point(sym, ev, column):
    """Chantler f1 (f' total minus Z), f2 or mu_photo at one energy (eV).

    The same interpolation as xraydb asked for that energy alone (f1: an
    interpolating spline through the neighbouring table points, the others
    log-log), so a table value does not depend on which other energies were
    asked for with it.
    """
    from scipy.interpolate import UnivariateSpline
    row = _chantler_row(sym)
    te = row["energy"]
    below = np.where(te <= ev)[0]
    top = below.max()
    lo, hi = max(0, top - 3), min(len(te), top + 3)
    t = te[lo:hi + 1]
    y = row[column][lo:hi + 1].copy()
    y[np.abs(y) < 1.0e-99] = 1.0e-99
    if column == "f1":
        return float(UnivariateSpline(t, y, s=0)(ev))
    return float(np.exp(np.interp(math.log(ev), np.log(t), np.log(y))))


# --- the edge regions ---------------------------------------------------------
# Near an edge the model's step is sharp and the reference's has width and
# structure over a few tenths of a percent: that window stays out, the rest up
# to 3 % on each side is measured, on a grid fine enough (0.04 %) to see every
# switch of the nearest table points.
NEAR_IN, NEAR_OUT = 0.003, 0.03
FINE_RATIO = 1.0004
STEP_CLEAR = 0.004            # false steps: pairs this far from every true edge
# A pair across which the reference itself jumps this much straddles one of
# its own edges (Chantler's lie a little off the tabulated energies).
REF_JUMP = 0.02


def near_targets(z):
    """(near-edge cross-section max, false step max), relative."""
    return (0.10, 0.05) if z <= 54 else (0.20, 0.08)


def band_caps(z):
    """The band cross-section ceilings that a correct edge may cost."""
    if z <= 42:
        return 0.04
    if z <= 54:
        return 0.07
    return 0.10


def edges_in_band(edges):
    return [e for e in edges if BAND_LO <= e <= BAND_HI]


def near_edge_sets(edges):
    """Per edge in the band: (edge, request wavelengths over +-3 %, mask of
    those between 0.3 % and 3 % of it and 0.3 % clear of every other edge)."""
    out = []
    ks = np.arange(-int(math.ceil(math.log(1 + NEAR_OUT) / math.log(FINE_RATIO))),
                   int(math.ceil(math.log(1 + NEAR_OUT) / math.log(FINE_RATIO))) + 1)
    for e in edges_in_band(edges):
        en = e * FINE_RATIO ** ks.astype(float)
        # The edge itself stays out: f' is infinite there.
        rel = np.abs(np.log(en / e))
        en = en[(rel <= math.log(1 + NEAR_OUT)) & (rel > 1.0e-4)]
        lam = np.asarray(model.HC / en, dtype=np.float32).astype(float)
        got = model.HC32 / lam
        rel = np.abs(got / e - 1.0)
        keep = (rel >= NEAR_IN) & np.all([np.abs(got / o - 1.0) >= NEAR_IN for o in edges], axis=0)
        out.append((e, lam, keep))
    return out


def fine_grid():
    """Request wavelengths of the band on the 0.04 % grid, energy ascending."""
    n = int(math.floor(math.log(BAND_HI / BAND_LO) / math.log(FINE_RATIO))) + 1
    en = BAND_LO * FINE_RATIO ** np.arange(n, dtype=float)
    return np.asarray(model.HC / en, dtype=np.float32).astype(float)


def fine_index(e_kev):
    """Index on the fine grid of the point nearest to an energy."""
    return int(round(math.log(e_kev / BAND_LO) / math.log(FINE_RATIO)))


def fine_points(index):
    """Request wavelengths of fine-grid points given by index."""
    en = BAND_LO * FINE_RATIO ** np.asarray(index, dtype=float)
    return np.asarray(model.HC / en, dtype=np.float32).astype(float)


def switch_index(disp_waves, abs_waves, around=2):
    """Fine-grid indices (ascending) around every energy in the band where
    the nearest table points of an entry can change: the midpoints of each
    pair of table points, in energy for the f' table (DISINT ranks by
    energy), in wavelength for the mu/rho table."""
    n = int(math.floor(math.log(BAND_HI / BAND_LO) / math.log(FINE_RATIO)))
    mids = []
    for waves, in_energy in ((disp_waves, True), (abs_waves, False)):
        if not waves:
            continue
        w = [float(np.float32(v)) for v in waves]
        for i in range(len(w)):
            for j in range(i + 1, len(w)):
                if in_energy:
                    mids.append(0.5 * (model.HC32 / w[i] + model.HC32 / w[j]))
                else:
                    mids.append(model.HC32 / (0.5 * (w[i] + w[j])))
    idx = set()
    for m in mids:
        if BAND_LO <= m <= BAND_HI:
            k = fine_index(m)
            idx.update(i for i in range(k - around, k + around + 1) if 0 <= i <= n)
    return np.array(sorted(idx), dtype=int)


def false_step(lam, sig, ref_sig, edges, index=None):
    """(largest jump, its energy in keV) of sig between neighbouring points
    of the fine grid, against the reference's change there; pairs near a
    true edge, or across a jump of the reference, stay out. index: the
    points' fine-grid indices when lam holds only some of them."""
    en = model.HC32 / lam
    if en.size < 2:
        return 0.0, 0.0
    ok = np.all([np.abs(en / e - 1.0) >= STEP_CLEAR for e in edges] + [en > 0], axis=0)
    pair = ok[1:] & ok[:-1]
    if index is not None:
        pair &= np.diff(index) == 1
    rr = ref_sig[1:] / ref_sig[:-1]
    pair &= np.abs(rr - 1.0) < REF_JUMP
    with np.errstate(all="ignore"):
        jump = np.abs((sig[1:] / sig[:-1]) / rr - 1.0)
    jump = np.where(pair & np.isfinite(jump), jump, 0.0)
    if not np.any(pair):
        return 0.0, 0.0
    k = int(np.argmax(jump))
    return float(jump[k]), float(math.sqrt(en[k] * en[k + 1]))


def edge_step(lam, sig, ref_sig, edge, edges):
    """Where sig crosses the middle of the reference's jump at the edge,
    relative to the edge ((E - edge) / edge), searched within 3 % and short
    of the neighbouring edges; (jump, offset), offset None when it never
    crosses. lam: the edge's near-edge wavelengths (energy ascending)."""
    en = model.HC32 / lam
    lo_i = np.argmin(np.abs(en / (edge * (1 - NEAR_IN)) - 1.0))
    hi_i = np.argmin(np.abs(en / (edge * (1 + NEAR_IN)) - 1.0))
    below, above = ref_sig[lo_i], ref_sig[hi_i]
    jump = above / below - 1.0
    mid = 0.5 * (below + above)
    others = [o for o in edges if o != edge]
    lo = max([edge * (1 - NEAR_OUT)] + [math.sqrt(o * edge) for o in others if o < edge])
    hi = min([edge * (1 + NEAR_OUT)] + [math.sqrt(o * edge) for o in others if o > edge])
    inside = (en >= lo) & (en <= hi)
    s = np.where(inside, sig - mid, np.nan)
    best = None
    for k in range(len(en) - 1):
        if not (inside[k] and inside[k + 1]):
            continue
        if s[k] < 0 <= s[k + 1]:
            pos = math.sqrt(en[k] * en[k + 1]) / edge - 1.0
            if best is None or abs(pos) < abs(best):
                best = pos
    return float(jump), best
