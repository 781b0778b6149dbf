#!/usr/bin/python3
"""Choose, per element, the modes and table wavelengths of atom.zyt.

For every element the candidates are: the oscillator-strength entry that
make_atom.py fits (mD 1 with mA 1, 4 or 5), dispersion mode 3 (df1, df2 of
Chantler at five wavelengths, solved locally by DISINT) on a few subsets of
the element's true edges, and absorption mode 4 (Chantler mu/rho at five
wavelengths) or mode 5 (from f''). Table wavelengths are placed by a pattern
search in log energy from fixed starts and seeded random ones, on the fine
band grid and the line set of atom_reference.py, with the library's own
single-precision arithmetic (zyt_atom_model.py), and on the edge regions and
the 0.04 % grid of atom_reference.py, which the near-edge error, the steps
and the false steps are taken from. Among the entries that pass
the audit (a solve that holds outside the band and under rounding, positive
cross-sections) those that meet the element's targets rank first, then those
that keep every edge in or near the band, then the smallest error relative
to the targets; ties keep the stored entry, so a search replaces a stored
choice only with a better one.

The result goes to tools/atom_choices.json, from which make_atom.py writes
atom.zyt without searching. Usage: search_atom.py [--jobs 4] [SYMBOL ...]
(symbols: search only those, keep the stored choice of the others);
--refine SYMBOL ...: move their stored tables by finer steps (Xe and Cs,
a rounding above their targets after the search, were brought in so);
--finalize ALTERNATIVE_JSON ...: the best audited choice per element;
--anchored SYMBOL ...: only mD 3 + mA 5 tables whose edges include one below
8 A (the heavy elements' f'' stays positive there; Tm to Po were found so);
--edges K,L1,... SYMBOL: only tables on that edge subset, with f''-based
absorption or the stored mu/rho table (Cd, Tb and Dy keep L2 so);
--near SYMBOL ...: mD 3 + mA 5 tables on the subsets that keep every band
edge (a mu/rho table mixes the two sides of any edge between its points:
its two nearest points straddle the edge on one side of it or the other);
--choices PATH: read and write a copy of the stored choices (trial runs,
whose results --finalize then weighs against the stored ones).
"""
import argparse
import json
import math
import os
import sys

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np  # noqa: E402
import xraydb  # noqa: E402

import atom_reference as ref  # noqa: E402
import make_atom  # noqa: E402
import zyt_atom_model as model  # noqa: E402

E_LO, E_HI = 2.2, 80.0        # where table points may lie, keV
# A mu/rho table may hold a point below the band, so that its extrapolation
# to the long wavelengths stays positive below the M edges of heavy elements.
ABS_LO = 1.5
MIN_RATIO = 1.01              # neighbouring table points at least 1 % apart
EDGE_CLEAR = 0.015            # table points clear of true edges (XANES)
BAND_EDGE = (3.5, 45.0)       # edges kept whatever the conditioning
MIN_EXTRA_EV = 50.0
NEAR_DUP = 1.08               # extra edges closer than this ratio are dropped
MAX_EXTRA = 3
# The longest wavelength the library is read at (8 A) lies below the M edges
# of the heavy elements: a cross-section from f'' (mA 5) is positive there only
# when the entry carries an edge below it, whose strength the solve then fits.
LONG_KEV = 1.54
MAX_EXTRA_ANCHORED = 5
STEPS = [0.16, 0.08, 0.04, 0.02, 0.01, 0.005]
N_RANDOM = int(os.environ.get("ZYT_SEARCH_RANDOM", "3"))   # seeded random starts
# Relative change (two float32 steps) of the DISINT matrix under which a
# chosen table must keep its accuracy: other compilers and platforms round
# differently, and an ill-conditioned solve must not depend on the last bit.
PERTURB = 2.4e-7
# Beyond the band the tables extrapolate. Over the band with a margin, the
# lines of wave.zyt and the longest and shortest wavelengths the library is
# read at (8 and 0.2 A) the solve must not fail and the cross-section and f''
# must stay positive; further out the hosts warn and nothing is promised.
WIDE_LO, WIDE_HI = 3.5, 45.0
WIDE = np.unique(np.concatenate([
    np.float32(model.HC / np.geomspace(WIDE_LO, WIDE_HI, 150)).astype(float),
    ref.energy_sets([])["lines"], [8.0, 0.2]]))


def band_edges(edges):
    """Indices of the edges other than K (the first) in or near the band."""
    return [i for i in range(1, len(edges)) if BAND_EDGE[0] <= edges[i] <= BAND_EDGE[1]]


def wave_text(e_kev):
    return make_atom.fmt(model.HC / e_kev, 7)


class Element:
    def __init__(self, z):
        self.prev = make_atom.previous_entry(z)
        p = self.prev
        self.z, self.sym, self.mass = z, p["sym"], p["mass"]
        self.t1, self.t2 = ref.targets(z)
        self.names, self.edges = p["names"], p["edges"]
        self.inband = band_edges(self.edges)
        self.tn, self.tf = ref.near_targets(z)
        self.cap = ref.band_caps(z)
        sets = ref.energy_sets(self.edges)
        self.nb = sets["band"].size
        self.nl = self.nb + sets["lines"].size
        self.near = ref.near_edge_sets(self.edges)
        fine = ref.fine_grid()
        parts = [sets["band"], sets["lines"]] + [lam for _, lam, _ in self.near] + [fine]
        self.lam = np.concatenate(parts)
        self.en = model.HC32 / self.lam
        self.r1, self.r2, self.rs = ref.reference(self.sym, self.mass, self.lam)
        # Slices of the near-edge sets and of the fine grid in self.lam.
        self.near_sl = []
        at = self.nl
        for _, lam, _ in self.near:
            self.near_sl.append(slice(at, at + lam.size))
            at += lam.size
        self.fine_sl = slice(at, at + fine.size)
        self.f0 = make_atom.library_f0(p)
        # At an edge itself f' is infinite whatever the table: such points
        # (the round 20 keV at the Mo K edge) are left out.
        ew = model.HC32 / WIDE
        self.wide = WIDE[np.all([np.abs(ew / e - 1.0) > 1e-3 for e in self.edges] + [ew > 0], axis=0)]
        self.mats = {}
        self.cache1 = {}
        self.cache4 = {}

    def table_values(self, waves):
        """Chantler df1, df2 at table wavelengths, remembered per wavelength."""
        miss = [w for w in waves if w not in self.cache1]
        if miss:
            d1, d2 = make_atom.dispersion_table(self.prev, miss)
            self.cache1.update({w: (a, b) for w, a, b in zip(miss, d1, d2)})
        return [self.cache1[w][0] for w in waves], [self.cache1[w][1] for w in waves]

    def mu_values(self, waves):
        miss = [w for w in waves if w not in self.cache4]
        if miss:
            self.cache4.update(zip(miss, make_atom.absorption_table(self.prev, miss)))
        return [self.cache4[w] for w in waves]

    # --- figures -------------------------------------------------------------
    def figures(self, f1, sig):
        """Per set (band, lines): median and max |df'| and |dsigma|/sigma;
        near: the largest |dsigma|/sigma 0.3-3 % from an edge and its energy;
        step: the worst offset of a step from its edge (1.0: no step);
        false: the largest false step and its energy."""
        d1 = np.abs(self.f0 + f1 - self.r1)
        ds = np.abs(sig / self.rs - 1.0)
        out = {}
        for key, sl in (("band", slice(0, self.nb)), ("lines", slice(self.nb, self.nl))):
            out[key] = [float(np.median(d1[sl])), float(d1[sl].max()),
                        float(np.median(ds[sl])), float(ds[sl].max())]
        near, near_e, step = 0.0, 0.0, 0.0
        for (edge, lam, keep), sl in zip(self.near, self.near_sl):
            d = np.where(keep, ds[sl], 0.0)
            if not np.all(np.isfinite(d)):
                return None
            k = int(np.argmax(d))
            if d[k] > near:
                near, near_e = float(d[k]), float(model.HC32 / lam[k])
            jump, off = ref.edge_step(lam, sig[sl], self.rs[sl], edge, self.edges)
            if jump > 0.05:
                step = max(step, 1.0 if off is None else abs(off))
        out["near"] = [near, near_e]
        out["step"] = step
        fs = ref.false_step(self.lam[self.fine_sl], sig[self.fine_sl], self.rs[self.fine_sl],
                            self.edges)
        out["false"] = list(fs)
        return out

    def score(self, f1, sig):
        fig = self.figures(f1, sig)
        if fig is None:
            return math.inf
        return score_of(fig, self.t1, self.t2, self.tn, self.tf, self.cap)

    # --- table placement -----------------------------------------------------
    def feasible(self, e, lo=E_LO):
        if e[0] < lo or e[-1] > E_HI or np.any(e[1:] / e[:-1] < MIN_RATIO):
            return False
        for ed in self.edges:
            if np.any(np.abs(e / ed - 1.0) < EDGE_CLEAR):
                return False
        return True

    def starts(self, rng, n_random=N_RANDOM, low=False):
        inband = [e for e in self.edges if 4.0 < e < 40.0]
        out = [np.geomspace(4.2, 36.0, 5), np.geomspace(3.0, 25.0, 5)]
        if inband:
            pts = []
            for e in inband[:2]:
                pts += [1.04 * e, 1.12 * e, 0.96 * e]
            pts = sorted(set(pts + [4.5, 30.0]))
            pick = np.array(pts)[np.linspace(0, len(pts) - 1, 5).round().astype(int)]
            out.append(pick)
            lo = min(inband)
            out.append(np.array([0.95 * lo, 0.75 * lo, 1.05 * lo, 1.4 * lo, 2.2 * lo]))
            # Two points above the top in-band edge, three below it (or the
            # other way round), as the piecewise tables want them.
            hi = max(inband)
            for up in ([1.25, 1.35], [1.1, 1.6], [1.05, 1.3], [1.4, 2.0]):
                below = np.geomspace(min(4.5, 0.6 * hi), 0.93 * hi, 3)
                out.append(np.concatenate([below, hi * np.array(up)]))
            if hi > 8.0:
                out.append(np.array([0.7 * hi, 0.9 * hi, 1.2 * hi, 1.35 * hi, 1.9 * hi]))
                # Two points on each side of the edge, close to it, and one far below.
                for a, b in ((0.98, 0.985), (0.96, 0.975), (0.985, 0.99)):
                    for c, d in ((1.02, 1.04), (1.025, 1.06), (1.03, 1.08)):
                        out.append(np.array([0.4 * hi, a * hi, b * hi, c * hi, d * hi]))
                        out.append(np.array([0.6 * hi, b * hi, c * hi, d * hi, 1.7 * hi]))
        out += self.interval_starts()
        for _ in range(n_random):
            out.append(np.exp(rng.uniform(math.log(3.0), math.log(45.0), 5)))
        if low:
            out = ([np.concatenate([[1.52], np.sort(s)[1:]]) for s in out]
                   + [np.concatenate([[1.7], np.sort(s)[1:]]) for s in out] + out)
        lo = ABS_LO if low else E_LO
        res = []
        for s in out:
            s = np.sort(np.clip(s, lo * 1.001, E_HI / 1.001))
            res.append(self.repair(s, lo))
        return [s for s in res if s is not None]

    def interval_starts(self):
        """One point in each narrow gap between in-band edges (L3-L2, M5-M4
        ...), where the local solve needs a point of its own, and the rest
        spread over the wide gaps."""
        cuts = sorted(e for e in self.edges if 4.0 < e < 40.0)
        if not cuts:
            return []
        bounds = [4.0] + cuts + [40.0]
        gaps = list(zip(bounds[:-1], bounds[1:]))
        narrow = [g for g in gaps[1:-1] if g[1] / g[0] < 1.35]
        wide = [g for g in gaps if g not in narrow]
        pts = [math.sqrt(a * b) for a, b in narrow][:4]
        out = []
        for shift in (0.3, 0.5, 0.7):
            rest = 5 - len(pts)
            if rest <= 0:
                out.append(np.array(sorted(pts[:5])))
                break
            logw = np.array([math.log(b / a) for a, b in wide])
            share = np.maximum(np.round(rest * logw / logw.sum()).astype(int), 0)
            while share.sum() > rest:
                share[np.argmax(share)] -= 1
            while share.sum() < rest:
                share[np.argmax(logw / (share + 1))] += 1
            extra = []
            for (a, b), k in zip(wide, share):
                for m in range(k):
                    extra.append(a * (b / a) ** ((m + shift) / k))
            out.append(np.array(sorted(pts + extra)))
        return out

    def repair(self, e, lo=E_LO):
        """Nudges a start until it is feasible (or gives up)."""
        e = np.sort(e.copy())
        for _ in range(50):
            if self.feasible(e, lo):
                return e
            for ed in self.edges:
                close = np.abs(e / ed - 1.0) < EDGE_CLEAR
                e[close] = ed * (1.0 + 1.5 * EDGE_CLEAR)
            e = np.sort(e)
            for k in range(1, 5):
                if e[k] / e[k - 1] < MIN_RATIO:
                    e[k] = e[k - 1] * MIN_RATIO * 1.01
            e = np.clip(e, lo * 1.001, E_HI / 1.001)
        return None

    def pattern(self, cost, start, steps=STEPS):
        x = np.log(start)
        best = cost(np.exp(x))
        for step in steps:
            for _ in range(25):
                improved = False
                for i in range(5):
                    for sgn in (1.0, -1.0):
                        y = x.copy()
                        y[i] += sgn * step
                        y = np.sort(y)
                        c = cost(np.exp(y))
                        if c < best - 1e-12:
                            x, best, improved = y, c, True
                            break
                if not improved:
                    break
        return np.exp(x), best

    def optimise(self, cost, seed, n_random=N_RANDOM, low=False):
        rng = np.random.default_rng(seed)
        best = (None, math.inf)
        for s in self.starts(rng, n_random, low):
            e, c = self.pattern(cost, s)
            if c < best[1]:
                best = (e, c)
        return best

    def rounded(self, e):
        """Table energies as the file will hold them (wavelength, 7 digits)."""
        return [wave_text(v) for v in e]

    # --- dispersion mode 3 ---------------------------------------------------
    def subsets(self):
        """Edge subsets to try: K first, the edges in or near the band, and
        0..MAX_EXTRA of the next lower edges without near-duplicates; also
        the same with the near-duplicates among the band edges dropped
        (L2 beside L1, M4 beside M5), which the solve may need."""
        inband = self.inband
        thin = []
        for i in sorted(inband, key=lambda i: -self.edges[i]):
            if all(max(self.edges[i], self.edges[k]) / min(self.edges[i], self.edges[k])
                   >= NEAR_DUP for k in thin):
                thin.append(i)
        out = []
        for band in (inband, sorted(thin)):
            base = [0] + band
            extras = self.lower_edges(base, lambda i: i not in inband
                                      and self.edges[i] * 1000.0 >= MIN_EXTRA_EV)
            for k in range(0, min(len(extras), MAX_EXTRA, 10 - len(base)) + 1):
                sub = sorted(base + extras[:k])[:10]
                if sub not in out:
                    out.append(sub)
        return out

    def lower_edges(self, base, wanted):
        """The wanted edges outside base, highest first, each kept only when
        it is no near-duplicate of base or of an edge kept before it."""
        extras = []
        for i in sorted(range(1, len(self.edges)), key=lambda i: -self.edges[i]):
            if i in base or not wanted(i):
                continue
            taken = [self.edges[k] for k in base + extras]
            if all(max(self.edges[i], t) / min(self.edges[i], t) >= NEAR_DUP for t in taken):
                extras.append(i)
        return extras

    def anchored_subsets(self):
        """The subsets of subsets() that carry no edge below LONG_KEV, with
        the highest such edge added (and up to MAX_EXTRA_ANCHORED edges
        between the band and it): what mA 5 needs at 8 A."""
        below = [i for i in range(1, len(self.edges))
                 if self.edges[i] < LONG_KEV and self.edges[i] * 1000.0 >= MIN_EXTRA_EV]
        if not below:
            return []
        anchor = max(below, key=lambda i: self.edges[i])
        out = []
        for sub in self.subsets():
            if any(self.edges[i] < LONG_KEV for i in sub):
                continue
            base = [i for i in sub if i == 0 or i in self.inband]
            extras = self.lower_edges(base, lambda i: self.edges[i] >= LONG_KEV)
            for k in range(0, min(len(extras), MAX_EXTRA_ANCHORED, 9 - len(base)) + 1):
                cand = sorted(base + extras[:k] + [anchor])
                if cand not in out:
                    out.append(cand)
        return out

    def table_choice(self, sub, e):
        """The mD 3 part of a choice for table energies e on edge subset sub,
        with f' and f'' at the request wavelengths."""
        waves = self.rounded(e)
        d1, d2, _ = self.disp(sub, waves)
        return {"mD": 3, "edges": [self.names[i] for i in sub], "disp_waves": waves}, d1, d2

    def mats_for(self, sub):
        key = tuple(sub)
        if key not in self.mats:
            ed = [float(np.float32(self.edges[i])) for i in sub]
            a1, a2 = model.dispersion_matrices(self.en, ed)
            w1, w2 = model.dispersion_matrices(model.HC32 / self.wide, ed)
            self.mats[key] = (ed, a1, a2, w1, w2)
        return self.mats[key]

    def disp(self, sub, waves, wide=False, perturb=0.0):
        ed, a1, a2, w1, w2 = self.mats_for(sub)
        df1t, df2t = self.table_values(waves)
        if wide:
            return model.table_dispersion(model.HC32 / self.wide, waves, df1t, df2t, ed, w1, w2)
        return model.table_dispersion(self.en, waves, df1t, df2t, ed, a1, a2, perturb)

    def disp_cost(self, sub, joint):
        def cost(e):
            if not self.feasible(e):
                return math.inf
            waves = self.rounded(e)
            if not self.wide_ok(sub, waves, joint):
                return math.inf
            worst = 0.0
            for perturb in (0.0, PERTURB):
                d1, d2, ok = self.disp(sub, waves, perturb=perturb)
                if not ok.all():
                    return math.inf
                sig = 2 * model.R0 * self.lam * d2
                if joint:
                    c = self.score(d1, sig)
                else:
                    dd = np.abs(self.f0 + d1 - self.r1)[:self.nl]
                    if not np.all(np.isfinite(dd)):
                        return math.inf
                    c = dd.max() / self.t1 + 0.2 * np.median(dd) / self.t1
                worst = max(worst, c)
            return worst
        return cost

    def wide_ok(self, sub, waves, positive_f2=True):
        """No failed solve over WIDE, finite results, and f'' > 0 where mode
        5 takes the cross-section from it."""
        d1, d2, ok = self.disp(sub, waves, wide=True)
        return bool(ok.all() and np.all(np.isfinite(d1)) and (not positive_f2 or np.all(d2 > 0)))

    # --- absorption mode 4 ---------------------------------------------------
    def absorb(self, waves):
        mu = self.mu_values(waves)
        return model.table_absorption(self.lam, waves, mu, self.mass)

    def absorb_wide(self, waves):
        mu = self.mu_values(waves)
        return model.table_absorption(self.wide, waves, mu, self.mass)

    def abs_cost(self, e):
        if not self.feasible(e, ABS_LO):
            return math.inf
        waves = self.rounded(e)
        sig, ok = self.absorb(waves)
        if not ok.all():
            return math.inf
        # Far outside the band the table extrapolates; it must at least stay
        # a cross-section.
        wide, ok = self.absorb_wide(waves)
        if not (ok.all() and np.all(wide > 0)):
            return math.inf
        ds = np.abs(sig / self.rs - 1.0)[:self.nl]
        fs, _ = ref.false_step(self.lam[self.fine_sl], sig[self.fine_sl], self.rs[self.fine_sl],
                               self.edges)
        return max(ds.max() / self.t2, fs / self.tf) + 0.2 * np.median(ds) / self.t2

    # --- the previous entry ----------------------------------------------------
    def previous(self):
        p = self.prev
        ed = [float(np.float32(v)) for v in p["edges"]]
        d1, d2 = model.dispersion(self.en, ed, [float(np.float32(v)) for v in p["g"]])
        return d1, d2, self.abs_of(p["mA"], d2)

    def abs_of(self, ma, d2):
        p = self.prev
        if ma == 1:
            sd, sq, _ = model.shell_cross_section(self.lam, self.z, p["shell"], p["edges"][0])
            return sd + sq
        if ma == 4:
            return model.table_absorption(self.lam, p["table"][0], p["table"][1], self.mass)[0]
        return 2 * model.R0 * self.lam * d2


def score_of(fig, t1, t2, tn, tf, cap):
    """The error relative to the targets: the worst of f' and the band
    cross-section (against its cap) on both sets, the near-edge
    cross-section, the false step and the step offset; then what the band
    cross-section exceeds its former target by, and a tenth of the medians."""
    vals = [fig["band"][1], fig["lines"][1], fig["band"][3], fig["lines"][3]]
    if not all(math.isfinite(v) for v in vals):
        return math.inf
    worst = max(max(vals[:2]) / t1, max(vals[2:]) / cap, fig["near"][0] / tn,
                fig["false"][0] / tf, fig["step"] / ref.NEAR_IN)
    return (worst + 0.3 * max(0.0, max(vals[2:]) / t2 - 1.0)
            + 0.1 * (fig["band"][0] / t1 + fig["band"][2] / t2))


def missed_targets(z, fig):
    """How many targets an entry misses: f' as before, the band
    cross-section within its cap, the near-edge cross-section, the steps,
    the false steps."""
    t1, _ = ref.targets(z)
    tn, tf = ref.near_targets(z)
    return ((max(fig["band"][1], fig["lines"][1]) > t1)
            + (max(fig["band"][3], fig["lines"][3]) > ref.band_caps(z))
            + (fig["near"][0] > tn) + (fig["false"][0] > tf) + (fig["step"] > ref.NEAR_IN))


def meets_targets(z, fig):
    return missed_targets(z, fig) == 0


def search(z, stored=None):
    el = Element(z)
    d1p, d2p, sp = el.previous()
    options = [(el.score(d1p, sp), 0, {}, d1p, sp, "previous")]
    if not el.edges:
        return el, options[0]
    ab_e, _ = el.optimise(el.abs_cost, 1000 + z, 8, low=z > 54)
    ab_w = el.rounded(ab_e) if ab_e is not None else None
    s4 = el.absorb(ab_w)[0] if ab_w else None
    if ab_w:
        options.append((el.score(d1p, s4), 1, {"mA": 4, "abs_waves": ab_w}, d1p, s4,
                        "mD 1 + mA 4"))
    for si, sub in enumerate(el.subsets()):
        for joint in (False, True):
            e, c = el.optimise(el.disp_cost(sub, joint), 100 * z + 10 * si + joint)
            if e is None or not math.isfinite(c):
                continue
            if not el.wide_ok(sub, el.rounded(e), joint):
                continue
            base, d1, d2 = el.table_choice(sub, e)
            s5 = 2 * model.R0 * el.lam * d2
            options.append((el.score(d1, s5), 2, dict(base, mA=5), d1, s5,
                            "mD 3 + mA 5"))
            if s4 is not None:
                options.append((el.score(d1, s4), 2, dict(base, mA=4, abs_waves=ab_w), d1, s4,
                                "mD 3 + mA 4"))
            if el.prev["mA"] in (1, 4):
                sp_ = el.abs_of(el.prev["mA"], d2)
                options.append((el.score(d1, sp_), 2, dict(base, mA=el.prev["mA"]), d1, sp_,
                                "mD 3 + mA %d" % el.prev["mA"]))
    best = min(options, key=lambda o: option_rank(el, o))
    return el, best


def option_rank(el, option):
    """ranking() of a search option (score, kind, choice, f', sigma, label);
    of equal ones the simpler kind wins."""
    score, kind, choice, d1, sig, _ = option
    return ranking(el.sym, choice, score, el.figures(d1, sig)) + (kind,)


def search_tables(el, subs, seed, stored=None):
    """The best mD 3 entry on the given edge subsets, against the previous
    entry: with f''-based absorption (mA 5), or, when the stored choice has
    a mu/rho table (mA 4), with that table kept."""
    d1p, d2p, sp = el.previous()
    best = (el.score(d1p, sp), 0, {}, d1p, sp, "previous")
    keep4 = stored if stored and stored.get("mA") == 4 else None
    for si, sub in enumerate(subs):
        e, c = el.optimise(el.disp_cost(sub, keep4 is None), seed + 10 * si)
        if e is None or not math.isfinite(c):
            continue
        choice, d1, d2 = el.table_choice(sub, e)
        if keep4:
            choice.update(mA=4, abs_waves=keep4["abs_waves"])
            sig = el.absorb(keep4["abs_waves"])[0]
        else:
            choice["mA"] = 5
            sig = 2 * model.R0 * el.lam * d2
        option = (el.score(d1, sig), 2, choice, d1, sig, "mD 3 + mA %d" % choice["mA"])
        if option_rank(el, option) < option_rank(el, best):
            best = option
    return el, best


def keeps_band(el, sub):
    """Whether an edge subset carries every edge of the element in the band."""
    return all(i in sub for i in range(1, len(el.edges))
               if ref.BAND_LO <= el.edges[i] <= ref.BAND_HI)


def search_near(z, stored=None):
    """mD 3 + mA 5 tables on the subsets that keep every band edge, also
    the anchored ones, with the edge regions and the false steps in the
    objective; the stored table is one more start."""
    el = Element(z)
    # Where 8 A lies below the M3 edge (from Tb on), f'' there needs an
    # edge below it: the anchored subsets.
    subs = el.subsets() + [a for a in el.anchored_subsets() if a not in el.subsets()]
    if stored and stored.get("mD") == 3:
        mine = sorted(el.names.index(n) for n in stored["edges"])
        if mine not in subs:
            subs = subs + [mine]
    subs = [s for s in subs if keeps_band(el, s)]
    d1p, d2p, sp = el.previous()
    best = (el.score(d1p, sp), 0, {}, d1p, sp, "previous")
    for si, sub in enumerate(subs):
        cost = el.disp_cost(sub, True)
        rng = np.random.default_rng(100 * z + 11 * si + 3)
        starts = el.starts(rng)
        if stored and stored.get("mD") == 3 and sorted(
                el.names.index(n) for n in stored["edges"]) == sub:
            starts.insert(0, np.sort([model.HC / float(w) for w in stored["disp_waves"]]))
        found = (None, math.inf)
        for st in starts:
            e, c = el.pattern(cost, st)
            if c < found[1]:
                found = (e, c)
        if found[0] is None or not math.isfinite(found[1]):
            continue
        choice, d1, d2 = el.table_choice(sub, found[0])
        choice["mA"] = 5
        sig = 2 * model.R0 * el.lam * d2
        option = (el.score(d1, sig), 2, choice, d1, sig, "mD 3 + mA 5")
        if option_rank(el, option) < option_rank(el, best):
            best = option
    return el, best


def search_anchored(z, stored=None):
    """Only the mD 3 + mA 5 entries on anchored_subsets()."""
    el = Element(z)
    return search_tables(el, el.anchored_subsets(), 100 * z + 7)


def search_edges(z, names, stored=None):
    """The tables on one edge subset given by name (to keep an edge that
    the other subsets drop)."""
    el = Element(z)
    return search_tables(el, [sorted(el.names.index(n) for n in names)], 100 * z + 9, stored)


FINE_STEPS = [0.004, 0.002, 0.001, 0.0005, 0.00025]


def refine(sym, choice):
    """The stored mD 3 table moved by finer pattern steps, for an element
    that misses its target by a rounding; None when nothing better. With
    mA 5 the cross-section from f'' counts, with mA 4 only f'."""
    if not choice or choice.get("mD") != 3 or choice.get("mA") not in (4, 5):
        return None
    el = Element(xraydb.atomic_number(sym))
    sub = [el.names.index(n) for n in choice["edges"]]
    cost = el.disp_cost(sub, choice["mA"] == 5)
    e0 = np.sort([model.HC / float(w) for w in choice["disp_waves"]])
    e, c = el.pattern(cost, e0, FINE_STEPS)
    if not c < cost(e0):
        return None
    moved = dict(choice, disp_waves=el.rounded(e))
    return moved, evaluate(sym, moved)[1]


def run_one(job):
    """One element's search; job = (z, search function, its keywords)."""
    z, how, kw = job
    el, (score, _, choice, d1, sig, label) = how(z, **kw)
    figs = el.figures(d1, sig)
    return el.sym, {"choice": choice, "score": score, "label": label, "mirror": figs}


def audit(sym, choice):
    """What is wrong with a stored choice, or None: a failed or fragile
    solve, a cross-section or f'' that is not positive from 1 to 100 keV."""
    if not choice:
        return None
    el = Element(xraydb.atomic_number(sym))
    why = []
    d2 = None
    if choice.get("mD") == 3:
        sub = [el.names.index(n) for n in choice["edges"]]
        waves = choice["disp_waves"]
        d1, d2, ok = el.disp(sub, waves, wide=True)
        if not (ok.all() and np.all(np.isfinite(d1))):
            why.append("solve fails outside the band")
        elif choice["mA"] == 5 and not np.all(d2 > 0):
            why.append("f'' <= 0 outside the band")
        e1, _, _ = el.disp(sub, waves)
        p1, _, _ = el.disp(sub, waves, perturb=PERTURB)
        a = np.abs(el.f0 + e1 - el.r1)[:el.nl].max()
        b = np.abs(el.f0 + p1 - el.r1)[:el.nl].max()
        if abs(a - b) > 0.1 * el.t1:
            why.append("fragile solve (f' max %.3f, perturbed %.3f)" % (a, b))
    if choice.get("mA") == 4:
        wide, ok = el.absorb_wide(choice["abs_waves"])
        if not (ok.all() and np.all(wide > 0)):
            why.append("cross-section <= 0 outside the band")
    return "; ".join(why) or None


def evaluate(sym, choice):
    """(score, figures) of a stored choice (None: the previous entry)."""
    el = Element(xraydb.atomic_number(sym))
    d1p, d2p, sp = el.previous()
    if not choice:
        return el.score(d1p, sp), el.figures(d1p, sp)
    d1, d2 = d1p, d2p
    if choice.get("mD") == 3:
        sub = [el.names.index(n) for n in choice["edges"]]
        d1, d2, _ = el.disp(sub, choice["disp_waves"])
    ma = choice.get("mA", el.prev["mA"])
    if ma == 4:
        sig = el.absorb(choice["abs_waves"])[0]
    elif ma == 5:
        sig = 2 * model.R0 * el.lam * d2
    else:
        sig = el.abs_of(ma, d2)
    return el.score(d1, sig), el.figures(d1, sig)


def drops_band_edge(sym, choice):
    """Whether an mD 3 choice leaves out an edge in or near the band, which
    the nearest-edge output would then never name."""
    if not choice or choice.get("mD") != 3:
        return False
    p = make_atom.previous_entry(xraydb.atomic_number(sym))
    return any(p["names"][i] not in choice["edges"] for i in band_edges(p["edges"]))


def ranking(sym, choice, score, fig):
    """The fewest targets missed first, then keeping every band edge, then
    (of the entries that meet every target) a band cross-section within its
    former target, then the score."""
    if fig is None:
        return (math.inf, True, True, math.inf)
    z = xraydb.atomic_number(sym)
    missed = missed_targets(z, fig)
    above = missed == 0 and max(fig["band"][3], fig["lines"][3]) > ref.targets(z)[1]
    return (missed, drops_band_edge(sym, choice), above, score)


# A later candidate that ranks alike replaces an earlier (the stored entry
# first) only with a score this much better: no churn of the data for noise.
SCORE_MARGIN = 0.02


def best_of(args):
    """(sym, (score, choice, figures)) of the best audited candidate; the
    earlier candidate wins a tie."""
    sym, cands = args
    best = key = None
    for c in cands:
        if c and audit(sym, c):
            continue
        sc, fig = evaluate(sym, c)
        k = ranking(sym, c, sc, fig)
        if key is None or k[:3] < key[:3] or (k[:3] == key[:3] and k[3] < key[3] - SCORE_MARGIN):
            best, key = (sc, c, fig), k
    return sym, best


def finalize(elements, mirror, alternatives, jobs=4):
    """Per element the best of the stored choice, the alternatives' and the
    previous entry, among those that pass the audit."""
    from multiprocessing import Pool
    syms = sorted(set(elements) | {k for alt in alternatives for k in alt},
                  key=xraydb.atomic_number)
    work = [(sym, [elements.get(sym)] + [alt.get(sym) for alt in alternatives] + [None])
            for sym in syms]
    with Pool(min(jobs, 4)) as pool:
        for sym, best in pool.imap(best_of, work):
            if best[1]:
                elements[sym] = best[1]
            else:
                elements.pop(sym, None)
            mirror[sym] = best[2]
            print("%-2s %s score %.3f" % (sym, best[1] and "mD %d mA %d" % (
                best[1].get("mD", 1), best[1].get("mA", 0)) or "previous", best[0]), flush=True)


def verify(elements, mirror, lib):
    """Writes a file with the choices, computes it through the built library
    and drops every choice whose library figures differ from the mirror's
    (more than 2 % of the target) or that fails a request. Returns the names
    dropped."""
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        atom = os.path.join(tmp, "atom.zyt")
        entries = {z: make_atom.previous_entry(z) for z in range(1, make_atom.Z_MAX + 1)}
        make_atom.write_file(atom, make_atom.file_lines(entries, elements))
        figs = os.path.join(tmp, "figures.json")
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "validate_atom.py"),
                        "--lib", lib, "--atom", atom, "--json", figs], check=True, cwd=tmp)
        with open(figs) as f:
            got = json.load(f)
    dropped = []
    for sym, m in mirror.items():
        g = got.get(sym)
        t1, t2 = ref.targets(xraydb.atomic_number(sym))
        bad = g is None or bool(g["bad"])
        if not bad:
            for key in ("band", "lines"):
                bad |= abs(g[key][1] - m[key][1]) > 0.02 * t1
                bad |= abs(g[key][3] - m[key][3]) > 0.02 * t2
        if bad and sym in elements:
            print("verify: %s differs from the library (%s), previous entry kept" % (
                sym, g and {k: g[k][:4] for k in ("band", "lines")}), flush=True)
            dropped.append(sym)
    return dropped


def save(elements, mirror):
    out = {"elements": {k: elements[k] for k in sorted(elements, key=xraydb.atomic_number)},
           "mirror": {k: mirror[k] for k in sorted(mirror, key=xraydb.atomic_number)}}
    tmp = make_atom.CHOICES + ".tmp"
    with open(tmp, "w") as f:
        json.dump(out, f, indent=1, sort_keys=False)
        f.write("\n")
    os.replace(tmp, make_atom.CHOICES)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--lib", default=os.path.join(ref.ROOT, "build", "lib", "libzyt.so"))
    ap.add_argument("--verify-only", action="store_true")
    ap.add_argument("--audit", action="store_true")
    ap.add_argument("--finalize", nargs="*", metavar="ALTERNATIVE_JSON")
    ap.add_argument("--refine", action="store_true",
                    help="finer steps from the stored tables of the SYMBOLs")
    ap.add_argument("--choices", default=make_atom.CHOICES,
                    help="the stored choices to read and write (a copy for trial runs)")
    ap.add_argument("--anchored", action="store_true",
                    help="search only the tables with an edge below 8 A (mA 5)")
    ap.add_argument("--near", action="store_true",
                    help="search mD 3 + mA 5 tables that keep every band edge, edge regions"
                    " and false steps in the objective")
    ap.add_argument("--edges", help="search only this edge subset (names, comma-separated)")
    ap.add_argument("symbols", nargs="*")
    args = ap.parse_args()
    make_atom.CHOICES = os.path.abspath(args.choices)
    stored = {}
    if os.path.exists(make_atom.CHOICES):
        with open(make_atom.CHOICES) as f:
            stored = json.load(f)
    elements = dict(stored.get("elements", {}))
    mirror = dict(stored.get("mirror", {}))
    zs = [xraydb.atomic_number(s) for s in args.symbols] if args.symbols else \
        list(range(3, make_atom.Z_MAX + 1))
    if args.audit:
        for sym in (args.symbols or list(elements)):
            why = audit(sym, elements.get(sym))
            if why:
                print("%s: %s" % (sym, why), flush=True)
        return
    if args.refine:
        for sym in args.symbols:
            got = refine(sym, elements.get(sym))
            if got:
                elements[sym], mirror[sym] = got
                print("%s refined: f' max %.3f, sigma max %.2f %%" % (
                    sym, max(got[1]["band"][1], got[1]["lines"][1]),
                    100 * max(got[1]["band"][3], got[1]["lines"][3])), flush=True)
    elif args.finalize is not None:
        alts = []
        for path in args.finalize:
            with open(path) as f:
                alts.append(json.load(f)["elements"])
        finalize(elements, mirror, alts, args.jobs)
    elif not args.verify_only:
        from multiprocessing import Pool
        how, kw = search, {}
        if args.anchored:
            how = search_anchored
        if args.near:
            how = search_near
        if args.edges:
            how, kw = search_edges, {"names": args.edges.split(",")}
        jobs = [(z, how, dict(kw, stored=elements.get(xraydb.atomic_symbol(z)))) for z in zs]
        with Pool(min(args.jobs, 16)) as pool:
            for sym, res in pool.imap(run_one, jobs):
                m = res["mirror"]
                print("%-2s %-12s f' max %.3f/%.3f  sigma max %.2f/%.2f %%" % (
                    sym, res["label"], m["band"][1], m["lines"][1], 100 * m["band"][3],
                    100 * m["lines"][3]), flush=True)
                # The result replaces the stored choice only when it ranks better.
                _, (_, choice, fig) = best_of((sym, [elements.get(sym), res["choice"] or None,
                                                     None]))
                if choice:
                    elements[sym] = choice
                else:
                    elements.pop(sym, None)
                mirror[sym] = fig
                save(elements, mirror)  # a long search keeps what it found
    for sym in verify(elements, mirror, os.path.abspath(args.lib)):
        elements.pop(sym)
    save(elements, mirror)


if __name__ == "__main__":
    main()
