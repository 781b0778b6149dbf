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
