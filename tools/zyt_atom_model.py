"""The per-element formulas of the library, in numpy, for fitting atom.zyt.

These mirror what src/atom computes from an atom.zyt entry: the edge
function and the dispersion corrections, the hydrogen-like shell model of
the photoabsorption cross-section, and the Debye-model B. The fit in
make_atom.py and the offline checks in validate_atom.py rely on them
computing exactly what the library computes.
"""
import math

import numpy as np

HC = 12.3981                 # keV * Angstrom
R0 = 2.81794e-5              # classical electron radius, Angstrom
LC = 0.0242631               # Compton wavelength, Angstrom
RYD = 0.001097373            # Rydberg constant, 1/Angstrom
NA = 6.0221367e23
HBAR = 1.054573e-27          # erg * s
KB = 1.380658e-16            # erg / K


def edge_exponent(j):
    """Power of the f'' fall-off above edge j (1-based): K, L1, others."""
    return 1.75 if j == 1 else (1.3333333 if j == 2 else 1.5)


def edge_function(x, j):
    """Real-part contribution F(x, j) of edge j with unit strength, x = E/E(j)."""
    x = np.asarray(x, dtype=float)
    with np.errstate(divide="ignore", invalid="ignore"):
        if j == 1:
            zp = x ** 0.25
            r = math.sqrt(2.0)
            br = (0.25 * np.log(np.abs((zp - 1) / (zp + 1))) + 0.5 * np.arctan(zp)
                  + 1 / (4 * r) * np.log((zp * zp - r * zp + 1) / (zp * zp + r * zp + 1))
                  + 1 / (2 * r) * (np.arctan(r * zp + 1) + np.arctan(r * zp - 1)))
            return 7 * x ** -1.75 * 0.5 * br
        if j == 2:
            v = x ** (2.0 / 3.0)
            br = (np.log(np.abs(v - 1)) - 0.5 * np.log(v * v + v + 1)
                  + math.sqrt(3.0) * (np.arctan((2 * v + 1) / math.sqrt(3.0)) - math.pi / 6))
            return 2.0 / 3.0 * x ** (-4.0 / 3.0) * br
        z = np.sqrt(x)
        br = 0.25 * np.log(np.abs((z - 1) / (z + 1))) + 0.5 * np.arctan(z)
        return 3 * x ** -1.5 * br


def edge_df2(x, j):
    """Imaginary-part contribution of edge j with unit strength."""
    x = np.asarray(x, dtype=float)
    p = edge_exponent(j)
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where(x > 1, math.pi / 2 * p * np.abs(x) ** -p, 0.0)


def dispersion_matrices(energy, edges):
    """Columns: df1 and df2 of each edge with unit strength at the energies (keV)."""
    energy = np.asarray(energy, dtype=float)
    a1 = np.empty((energy.size, len(edges)))
    a2 = np.empty_like(a1)
    for j, e in enumerate(edges, start=1):
        x = energy / e
        a1[:, j - 1] = edge_function(x, j)
        a2[:, j - 1] = edge_df2(x, j)
    return a1, a2


def dispersion(energy, edges, strengths):
    a1, a2 = dispersion_matrices(energy, edges)
    g = np.asarray(strengths, dtype=float)
    return a1 @ g, a2 @ g


# --- shell model of the photoabsorption cross-section -----------------------

# (capacity, principal number, index of the screening constant)
SUBSHELLS = [(2, 1, 0), (2, 2, 1), (6, 2, 1), (2, 3, 2), (6, 3, 2), (10, 3, 3),
             (2, 4, 4), (6, 4, 4)]


def _stobbe(n, x):
    tau = np.sqrt(x / (1 - x))
    nn = n * tau
    return np.exp(-4 * nn * np.arctan(n / nn)) / (1 - np.exp(-2 * math.pi * nn))


def shell_cross_section(lam, z, s, e_k):
    """Dipole and quadrupole cross-sections (Angstrom^2) of absorption mode 1.

    lam: wavelength(s) in Angstrom; z: atomic number; s: five screening
    constants; e_k: K edge of the file in keV (<= 0: none).
    Returns (Sd, Sq, beyond_n) where beyond_n flags wavelengths past the N
    edge with 4p electrons present (the library falls back there).
    """
    lam = np.atleast_1d(np.asarray(lam, dtype=float))
    q = LC / lam
    pi = math.pi
    sums = {1: np.zeros_like(lam), 2: np.zeros_like(lam), 3: np.zeros_like(lam),
            4: np.zeros_like(lam)}
    quad = np.zeros_like(lam)
    beyond_n = np.zeros(lam.shape, dtype=bool)
    placed = 0
    for k, (cap, n, si) in enumerate(SUBSHELLS):
        if placed >= z:
            break
        ne = min(cap, z - placed)
        placed += ne
        lam_s = n * n / (RYD * (z - s[si]) ** 2)
        x = lam / lam_s
        with np.errstate(all="ignore"):
            if k == 0:
                lam_kf = HC / e_k if e_k > 0 else lam_s
                on = lam <= lam_kf
                h = _stobbe(1, x)
                cont = on & (lam >= lam_s)
                t = np.sqrt(lam / (lam - lam_s))
                hc = np.exp(-2 * t * np.log((t + 1) / (t - 1)))
                h = np.where(cont, hc, h)
                base = 42.66667 * pi * R0 * lam * x ** 3 * h
                ck = 1 + 0.4 * (1 - 2 * x) * q + q * q * 0.002857143 * (
                    16 * (9 - 8 * x) * (4 - 3 * x) - 366 * x + 296 * x * x + 59)
                sums[1] += np.where(on, ne * base * ck, 0.0)
                quad += np.where(on, ne * base * 0.4 * (4 - 3 * x) * q, 0.0)
                continue
            on = lam <= lam_s
            h = _stobbe(n, x)
            cl = 1 + 0.4 * (1 - 2 * x) * q
            if k == 1:
                base = 341.3333 * pi * R0 * lam * x ** 3 * (1 + 3 * x) * h
                sig, qd = base * cl, base * 1.6 * (x - 1) ** 2 * q
            elif k == 2:
                base = 341.3333 * pi * R0 * lam * x ** 4 * (1 + 2.666667 * x) * h
                sig = base * cl
                qd = base * 0.8 * (1 + 3 * x) * (11 - 6 * x) / (3 + 8 * x) * q
            elif k == 3:
                sig = 128 * pi * R0 * lam * x ** 3 * (128 * x ** 3 + 208 * x ** 2 + 96 * x + 9) * h
                qd = 0.0
            elif k == 4:
                sig = 1024 * pi * R0 * lam * x ** 4 * (28 * x ** 2 + 26 * x + 3) * h
                qd = 0.0
            elif k == 5:
                sig = 409.6 * pi * R0 * lam * x ** 5 * (48 * x ** 2 + 46 * x + 5) * h
                qd = 0.0
            elif k == 6:
                sig = 910.2222 * pi * R0 * lam * x ** 3 * (
                    320 * x ** 5 + 981.3333 * x ** 4 + 1024 * x ** 3 + 424 * x ** 2 + 69 * x + 3) * h
                qd = 0.0
            else:
                sig = 546.1334 * pi * R0 * lam * x ** 4 * (
                    2112 * x ** 4 + 6016 * x ** 3 + 5304 * x ** 2 + 1400 * x + 75) * h
                qd = 0.0
                beyond_n |= ~on
            sums[n] += np.where(on, ne * sig, 0.0)
            quad += np.where(on, ne * qd, 0.0)
    sd = sums[4] + sums[3] + sums[2] + sums[1]
    return sd, quad, beyond_n


# --- Debye-Waller ---------------------------------------------------------------

def debye_phi(x):
    """phi(x) = (1/x) * integral_0^x t/(e^t - 1) dt, accurate (not the library's Simpson)."""
    from scipy.integrate import quad
    val, _ = quad(lambda t: t / math.expm1(t) if t > 0 else 1.0, 0.0, x)
    return val / x


def debye_b(theta, mass, temp=293.0):
    """Textbook Debye B = 6 h^2 / (m k theta) (phi(x)/x + 1/4), square Angstrom."""
    h = 2 * math.pi * HBAR * 1.0e8
    m = mass / NA
    x = theta / temp
    return 6 * h * h / (m * KB * theta) * (debye_phi(x) / x + 0.25)


# --- table modes, as the library evaluates them in single precision ------------

HC32 = float(np.float32(HC))           # the library's hc, a float widened
TINY = 1.0e-26                         # GAUSS pivot threshold


def f32(v):
    return np.asarray(v, dtype=np.float32)


def rank_rows(dist, ranks):
    """Indices of the nearest table points per row of dist (N x 5, float32).

    Mirrors the library: a stable ascending sort of the distances, then for
    rank m the largest index whose distance equals the m-th sorted one (equal
    distances therefore pick the same point twice).
    """
    srt = np.sort(dist, axis=1, kind="stable")
    idx = np.empty((dist.shape[0], ranks), dtype=int)
    ks = np.arange(5)
    for m in range(ranks):
        hit = dist == srt[:, m:m + 1]
        idx[:, m] = np.max(np.where(hit, ks, -1), axis=1)
    return idx


def gauss32(a, b):
    """GAUSS on a batch of systems: elimination without pivot search,
    float32 storage, the factors in double, as the library does.

    a: K x n x n, b: K x n. Returns (x float32 K x n, ok K) where ok is
    False for the systems on which the library's GAUSS fails (a pivot below
    the threshold with no row to exchange, or a non-finite solution).
    """
    a = np.array(a, dtype=np.float32)
    b = np.array(b, dtype=np.float32)
    kk, n = b.shape
    ok = np.ones(kk, dtype=bool)
    with np.errstate(all="ignore"):
        for q in range(n - 1):
            small = np.abs(a[:, q, q].astype(float)) < TINY
            for s in np.nonzero(small & ok)[0]:
                rows = [r for r in range(q + 1, n) if abs(float(a[s, r, q])) > TINY]
                if not rows:
                    ok[s] = False
                    continue
                r = rows[0]
                a[s, [q, r], q:] = a[s, [r, q], q:]
                b[s, [q, r]] = b[s, [r, q]]
            piv = a[:, q, q].astype(float)
            for r in range(q + 1, n):
                arq = a[:, r, q].astype(float)
                act = (np.abs(arq) > TINY) & ok
                if not act.any():
                    continue
                factor = np.where(act, arq / np.where(act, piv, 1.0), 0.0)
                upd = a[:, r, q:].astype(float) - factor[:, None] * a[:, q, q:].astype(float)
                a[:, r, q:] = np.where(act[:, None], upd.astype(np.float32), a[:, r, q:])
                bu = b[:, r].astype(float) - factor * b[:, q].astype(float)
                b[:, r] = np.where(act, bu.astype(np.float32), b[:, r])
        ok &= np.abs(a[:, n - 1, n - 1].astype(float)) >= TINY
        x = np.zeros((kk, n), dtype=np.float32)
        for r in range(n - 1, -1, -1):
            s = b[:, r].astype(float)
            for c in range(r + 1, n):
                s = s - a[:, r, c].astype(float) * x[:, c].astype(float)
            x[:, r] = (s / a[:, r, r].astype(float)).astype(np.float32)
    ok &= np.all(np.isfinite(x), axis=1)
    x[~ok] = 0
    return x, ok


PI32 = float(np.float32(math.pi))       # the library's pi, a float widened
P32 = {1: float(np.float32(1.75)), 2: float(np.float32(1.3333333)), 3: 1.5}


def _log_gap(a):
    return math.log(max(abs(a), 1.0e-7))


def edge_function_exact(x, j):
    """F(x, j) written as the library writes it, with the C library's
    functions (math), so that the float32 matrix of DISINT comes out with
    the same bits; the ill-conditioned solves depend on them."""
    if not x > 0.0 or math.isinf(x):
        return 0.0
    if j == 1:
        r = math.sqrt(2.0)
        z = math.pow(x, 0.25)
        br = (0.25 * (_log_gap(z - 1.0) - math.log(z + 1.0)) + 0.5 * math.atan(z)
              + 1.0 / (4.0 * r) * math.log((z * z - r * z + 1.0) / (z * z + r * z + 1.0))
              + 1.0 / (2.0 * r) * (math.atan(r * z + 1.0) + math.atan(r * z - 1.0)))
        return 7.0 * math.pow(x, -1.75) * 0.5 * br
    if j == 2:
        pi = 4.0 * math.atan(1.0)
        s3 = math.sqrt(3.0)
        v = math.pow(x, 2.0 / 3.0)
        br = (_log_gap(v - 1.0) - 0.5 * math.log(v * v + v + 1.0)
              + s3 * (math.atan((2.0 * v + 1.0) / s3) - pi / 6.0))
        return 2.0 / 3.0 * math.pow(x, -4.0 / 3.0) * br
    z = math.sqrt(x)
    br = 0.25 * (_log_gap(z - 1.0) - math.log(z + 1.0)) + 0.5 * math.atan(z)
    return 3.0 * math.pow(x, -1.5) * br


def absorption_term_exact(x, j):
    if not x > 1.0:
        return 0.0
    p = P32[min(j, 3)]
    return PI32 / 2.0 * p * math.pow(x, -p)


def disint_rows(table_waves, df1t, df2t, edges):
    """Coefficient rows of every table point: (F rows 5 x n, df2 rows 5 x n)."""
    lt = [float(v) for v in f32(table_waves)]
    e = [float(v) for v in f32(edges)]
    n = len(edges)
    r1 = np.empty((5, n))
    r2 = np.empty((5, n))
    for k in range(5):
        ek = HC32 / lt[k]
        for j in range(1, n + 1):
            x = ek / e[j - 1] if e[j - 1] > 0.0 else 0.0
            r1[k, j - 1] = edge_function_exact(x, j) if e[j - 1] > 0.0 else 0.0
            r2[k, j - 1] = absorption_term_exact(x, j) if e[j - 1] > 0.0 else 0.0
    return f32(r1), f32(r2)


def table_dispersion(energy, table_waves, df1t, df2t, edges, a1=None, a2=None, perturb=0.0):
    """df1, df2 of dispersion mode 3 at the energies (keV, as the library has them).

    The strengths depend only on which table points are nearest, so they are
    solved once per distinct ranking. Returns (df1, df2, ok) with ok False
    where GAUSS fails (the library returns code 1 there).
    """
    energy = np.asarray(energy, dtype=float)
    n = min(len(edges), 10)
    edges = list(edges)[:n]
    if a1 is None:
        a1, a2 = dispersion_matrices(energy, [float(np.float32(v)) for v in edges])
    lt = f32(table_waves)
    dist = f32(np.abs(energy[:, None] - HC32 / lt.astype(float)[None, :]))
    ranks = (n + 1) // 2
    idx = rank_rows(dist, ranks)
    r1, r2 = disint_rows(lt, df1t, df2t, edges)
    if perturb:
        # A relative change of about one float32 step in alternating signs:
        # a solve that such a change upsets is too fragile to ship.
        sgn = np.where((np.arange(r1.size).reshape(r1.shape) % 3) == 0, 1.0, -1.0)
        r1 = f32(r1.astype(float) * (1.0 + perturb * sgn))
        r2 = f32(r2.astype(float) * (1.0 - perturb * sgn))
    d1t, d2t = f32(df1t), f32(df2t)
    keys, inv = np.unique(idx, axis=0, return_inverse=True)
    inv = np.asarray(inv).reshape(-1)
    rows = np.arange(n)
    pts = keys[:, rows // 2]                       # K x n table point per row
    real = (rows % 2 == 0)[None, :]
    a = np.where(real[:, :, None], r1[pts], r2[pts])
    b = np.where(real, d1t[pts], d2t[pts])
    x, good = gauss32(a, b)
    g = x.astype(float)[inv]
    ok = good[inv]
    df1 = np.sum(a1 * g, axis=1)
    df2 = np.sum(a2 * g, axis=1)
    return df1, df2, ok


def table_absorption(lam, table_waves, mu, mass):
    """Cross-section (Angstrom^2) of absorption mode 4: c, d from the two
    table wavelengths nearest to lambda. Returns (sigma, ok)."""
    lam = np.asarray(lam, dtype=float)
    lt = f32(table_waves)
    mt = f32(mu).astype(float)
    dist = f32(np.abs(lam[:, None] - lt.astype(float)[None, :]))
    idx = rank_rows(dist, 2)
    l1 = lt.astype(float)[idx[:, 0]]
    l2 = lt.astype(float)[idx[:, 1]]
    m1, m2 = mt[idx[:, 0]], mt[idx[:, 1]]
    det = l2 ** 3 * l1 ** 4 - l2 ** 4 * l1 ** 3
    ok = np.abs(det) >= 1.0e-20
    with np.errstate(all="ignore"):
        c = f32((l1 ** 4 * m2 - l2 ** 4 * m1) / det).astype(float)
        d = f32((l1 ** 3 * m2 - l2 ** 3 * m1) / det).astype(float)
    a32 = float(np.float32(mass))
    sig = (c - d * lam) * lam ** 3 * a32 * 1.0e16 / float(np.float32(NA))
    return np.where(ok, sig, np.nan), ok
