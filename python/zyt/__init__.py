"""zyt: X-ray optical constants of crystals and other materials.

Pure Python over ctypes on the two shared libraries of zyt:

    >>> import zyt
    >>> r = zyt.calc()                          # Si, reflection 400, Cu-Ka1
    >>> r.xr0, r.xi0, r.reflections[0].bragg_angle
    >>> zyt.calc("GaAs", hkl=[(1, 1, 1), (2, 2, 0)], energy=10.0)
    >>> zyt.calc("H2O", rho=1.0)                # a formula needs its density
    >>> zyt.list_names("wave")                  # X-ray line names
    >>> s = zyt.scan("Si", hkl=(4, 0, 0), energies=numpy.linspace(5, 30, 200))

A failure raises ZytError with the library's code and message lines; a
warning of a request that succeeded is issued as a ZytWarning through the
warnings module (and kept in Result.messages).

The module may be used from several threads and across os.fork(): each
library runs one call at a time, a scan holds the calculation library for
all its points (each continues the one before), and a forked child starts
with both libraries free.

Where the libraries and data are found: see zyt._native (ZYT_LIB_DIR,
ZYT_DATA_DIR, ZYT).
"""

import math
import warnings

from . import _native
from ._native import CODE_LEN, ELEM_LEN, LINE_LEN, MAX_COMP, data_dir, lib_dir

__all__ = ["calc", "list_names", "scan", "symmetry_name", "d_spacing", "Result",
           "Reflection", "ScanResult", "ZytError", "ZytWarning", "HC", "data_dir", "lib_dir"]

#: hc in keV Angstrom, as the library converts energy and wavelength.
HC = 12.3981

DEFAULT_CODE = "Si"
DEFAULT_LINE = "Cu-Ka1"
DEFAULT_HKL = (4, 0, 0)

_SYMMETRY_NAMES = ("Cubic", "Hexagonal/Threegonal", "Tetragonal", "Threegonal(Rhombohedral)",
                   "Rhombic", "Monoclinic", "Threeclinic", "** Amorphous **")

_MODE_NEW = 0
_MODE_NEW_WAVE = 3
_MODE_SAME_WAVE = 5
_NO_REFLECTION = 5


class ZytError(Exception):
    """A request that failed: `code` is the library's error code (negative
    when input is missing), `lines` its message lines."""

    def __init__(self, code, lines, context=""):
        self.code = code
        self.lines = list(lines)
        text = "\n".join(self.lines) if self.lines else no_message_reason(code)
        head = f"{context}: " if context else ""
        super().__init__(f"{head}error code {code}" + (f"\n{text}" if text else ""))


def no_message_reason(code):
    """A plain reason for a failure the library gave no message lines for."""
    if code == _NO_REFLECTION:
        return "the wavelength is outside what the database can compute"
    return "the library gave no reason for this failure"


class ZytWarning(UserWarning):
    """The library's warning of a request that succeeded."""


def symmetry_name(code):
    """The library's name of a symmetry code 1..8 ('' for anything else)."""
    return _SYMMETRY_NAMES[code - 1] if 1 <= code <= 8 else ""


def d_spacing(lattice, hkl):
    """Interplanar spacing (Angstrom) of reflection hkl in a cell of six
    lattice constants; None for a degenerate cell or hkl 0 0 0."""
    a, b, c, al, be, ga = (float(x) for x in lattice)
    h = [float(x) for x in hkl[:3]]
    if a <= 0 or b <= 0 or c <= 0 or not any(h):
        return None
    deg = math.pi / 180
    ca, cb, cg = math.cos(al * deg), math.cos(be * deg), math.cos(ga * deg)
    g = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca],
         [a * c * cb, b * c * ca, c * c]]
    det = (g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1])
           - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0])
           + g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]))
    if not det > 0:
        return None
    s = 0.0
    for i in range(3):
        for j in range(3):
            i1, i2, j1, j2 = (j + 1) % 3, (j + 2) % 3, (i + 1) % 3, (i + 2) % 3
            inv = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det
            s += h[i] * inv * h[j]
    return 1 / math.sqrt(s) if s > 0 else None


class Reflection:
    """One reflection's outputs: Bragg angle (degrees), d-spacing (Angstrom),
    moduli and phases/pi of xrh and of the dipole and quadrupole xih, and
    |xih/xrh| (dipole part)."""

    __slots__ = ("hkl", "bragg_angle", "d_spacing", "xrh_mod", "xrh_phase", "xid_mod",
                 "xid_phase", "xiq_mod", "xiq_phase", "xih_over_xrh")

    def __init__(self, hkl, out, lattice):
        self.hkl = tuple(hkl)
        (self.bragg_angle, self.xrh_mod, self.xid_mod, self.xiq_mod, self.xrh_phase,
         self.xid_phase, self.xiq_phase) = out
        self.d_spacing = d_spacing(lattice, hkl)
        self.xih_over_xrh = self.xid_mod / self.xrh_mod if self.xrh_mod != 0 else None

    def as_dict(self):
        d = {k: getattr(self, k) for k in self.__slots__}
        d["hkl"] = list(self.hkl)
        return d

    def __repr__(self):
        return (f"Reflection(hkl={self.hkl}, bragg_angle={self.bragg_angle:.6g}, "
                f"xrh_mod={self.xrh_mod:.6g}, xid_mod={self.xid_mod:.6g})")


class Result:
    """Every output of one request, and what users derive from them:
    delta = -xr0/2, beta = xi0/2, the critical angle sqrt(-xr0) in radians,
    the absorption length lambda / (2 pi xi0) in micrometres."""

    _KEYS = ("code", "symmetry", "symmetry_name", "components", "lattice", "density",
             "poisson", "line", "wavelength", "energy", "edge_energy", "edge_element", "mode",
             "xr0", "xi0", "delta", "beta", "critical_angle_rad", "absorption_length_um",
             "reflections", "messages", "ierr")

    def __init__(self, call):
        self.code = _native.get_text(call.code.raw)
        self.symmetry = call.symmetry.value
        self.symmetry_name = symmetry_name(self.symmetry)
        self.elem = [call.elem_name(i) for i in range(min(call.ncomp.value, MAX_COMP))]
        self.atoms = list(call.atoms[:len(self.elem)])
        self.occup = list(call.occup[:len(self.elem)])
        self.lattice = tuple(call.lattice)
        self.density = call.rho.value
        self.poisson = call.poisson.value
        self.line = _native.get_text(call.line.raw)
        self.wavelength = call.wave.value
        self.energy = HC / self.wavelength if self.wavelength > 0 else 0.0
        self.edge_energy = call.edge_e.value
        self.edge_element = _native.get_text(call.edge_elem.raw)
        self.mode = call.mode.value
        self.xr0 = call.xr0.value
        self.xi0 = call.xi0.value
        self.delta = 0.0 - self.xr0 / 2  # 0, not -0, for a blank result
        self.beta = self.xi0 / 2
        self.critical_angle_rad = math.sqrt(-self.xr0) if self.xr0 < 0 else None
        self.absorption_length_um = (self.wavelength / (2 * math.pi * self.xi0) * 1e-4
                                     if self.xi0 > 0 and self.wavelength > 0 else None)
        self.reflections = [Reflection(h, out, self.lattice)
                            for h, out in zip(call.hkl, call.reflex)]
        self.messages = call.messages()
        self.ierr = call.ierr.value

    @property
    def components(self):
        return [{"element": e, "atoms": n, "occupation": q}
                for e, n, q in zip(self.elem, self.atoms, self.occup)]

    @property
    def rho(self):
        return self.density

    def as_dict(self):
        """The same keys as `zyt calc --json`."""
        d = {k: getattr(self, k) for k in self._KEYS}
        d["lattice"] = list(self.lattice)
        d["reflections"] = [r.as_dict() for r in self.reflections]
        return d

    def __repr__(self):
        return (f"Result(code={self.code!r}, wavelength={self.wavelength:.7g}, "
                f"xr0={self.xr0:.6g}, xi0={self.xi0:.6g}, reflections={self.reflections!r})")


def _hkl_list(hkl):
    if hkl is None:
        return []
    if isinstance(hkl, str):
        hkl = [hkl]
    items = list(hkl)
    if items and all(isinstance(x, int) for x in items):
        items = [items]  # one reflection given as (h, k, l)
    out = []
    for m in items:
        if isinstance(m, str):
            m = [int(x) for x in m.split(",")] if "," in m else [int(x) for x in m]
        m = [int(x) for x in m]
        if len(m) == 4:
            if m[2] != -(m[0] + m[1]):
                raise ValueError(f"hkl {m}: the third of four indices must be -(h+k)")
            m = [m[0], m[1], m[3]]
        if len(m) != 3:
            raise ValueError(f"hkl {m}: give (h, k, l) or (h, k, i, l)")
        out.append(tuple(m))
    return out


_FLOAT_MAX = 3.4028234663852886e38


def _finite(value, what, minimum=None, positive=False):
    v = float(value)
    if not math.isfinite(v) or abs(v) > _FLOAT_MAX:
        raise ValueError(f"{what}: not a finite number")
    if positive and not v > 0:
        raise ValueError(f"{what} must be positive")
    if minimum is not None and v < minimum:
        raise ValueError(f"{what} must be {minimum} or more")
    return v


def _material_call(code, hkl, rho, lattice, symmetry, poisson, elem, atoms, occup):
    c = _native.Call()
    c.code = _native.text_buffer(DEFAULT_CODE if code is None else code, CODE_LEN, "code")
    c.hkl = _hkl_list(hkl)
    if hkl is None and code is None:
        c.hkl = [DEFAULT_HKL]
    c.rho.value = _finite(rho, "rho", minimum=0)
    lat = list(lattice) if lattice is not None else []
    if len(lat) > 6:
        raise ValueError("lattice: at most six values a, b, c, alpha, beta, gamma")
    for i, v in enumerate(lat):
        c.lattice[i] = _finite(v or 0, "lattice", minimum=0)
    if not 0 <= int(symmetry) <= 8:
        raise ValueError("symmetry must be a code 0..8")
    c.symmetry.value = int(symmetry)
    c.poisson.value = _finite(poisson, "poisson")
    elem = [elem] if isinstance(elem, str) else list(elem or [])
    atoms = list(atoms or [])
    occup = list(occup or [])
    n = max(len(elem), len(atoms), len(occup))
    if n > MAX_COMP:
        raise ValueError(f"at most {MAX_COMP} components")
    c.ncomp.value = n
    names = b"".join(_native.text_buffer(e or "", ELEM_LEN, "elem").raw for e in elem)
    c.elem = _native.text_buffer(names.decode("latin-1"), ELEM_LEN * MAX_COMP, "elem")
    for i, v in enumerate(atoms):
        c.atoms[i] = int(v or 0)
    for i, v in enumerate(occup):
        c.occup[i] = _finite(v or 0, "occup", minimum=0)
    return c


def _set_wave(c, line, wave, energy):
    given = [x is not None for x in (line, wave, energy)]
    if sum(given) > 1:
        raise ValueError("give one of line, wave and energy")
    c.line = _native.text_buffer("", LINE_LEN, "line")
    if wave is not None:
        c.wave.value = _finite(wave, "wave", positive=True)
    elif energy is not None:
        e = _finite(energy, "energy", positive=True)
        if HC / e > _FLOAT_MAX:
            raise ValueError("energy: too small")
        c.wave.value = HC / e
    else:
        name = DEFAULT_LINE if line is None else line
        if not name.strip():
            raise ValueError("line: empty name")
        c.line = _native.text_buffer(name, LINE_LEN, "line")
        c.wave.value = 0.0
    if (wave is not None or energy is not None) and not c.wave.value > 0:
        raise ValueError("the wavelength must be a positive number")


def _warn(lines, context=""):
    if lines:
        head = f"{context}: " if context else ""
        warnings.warn(ZytWarning(head + "\n".join(lines)), stacklevel=3)


def calc(code=None, hkl=None, *, line=None, wave=None, energy=None, rho=0.0, lattice=None,
         symmetry=0, poisson=0.0, elem=None, atoms=None, occup=None, mode=0):
    """One request of the calculation library.

    code     structure code, element or chemical formula (default Si)
    hkl      reflections: (h, k, l), "4,0,0", "400", or a list of them; (h, k, i, l)
             for hexagonal. Default 400 when code is not given either.
    line / wave / energy   X-ray line name (default Cu-Ka1), Angstrom, keV
    rho      density g/cm^3 (needed for a formula)
    lattice  up to six constants a, b, c, alpha, beta, gamma; 0 = from the databases
    symmetry expected symmetry code 1..8, 0 for any
    poisson  Poisson ratio (cubic only)
    elem, atoms, occup   per-component overrides, in order; None/""/0 = from the databases
    mode     request mode -1..5 (experts). Modes 3 to 5 continue the material
             (and 5 the wavelength) of the process's previous request, whatever
             thread made it; a process's first request has nothing to continue.
    """
    c = _material_call(code, hkl, rho, lattice, symmetry, poisson, elem, atoms, occup)
    _set_wave(c, line, wave, energy)
    if not -1 <= int(mode) <= 5:
        raise ValueError("mode must lie in -1..5")
    c.mode.value = int(mode)
    c.invoke()
    if c.ierr.value != 0:
        raise ZytError(c.ierr.value, c.messages())
    result = Result(c)
    _warn(result.messages)
    return result


def list_names(file, xkey=0, fkey=0, ckey=0):
    """The names a database file holds ("coord", "atom", "wave", "group"),
    sorted as the lister sorts them; the keys filter coord.zyt."""
    ierr, names, messages = _native.list_raw(str(file), int(xkey), int(fkey), int(ckey))
    if ierr != 0:
        raise ZytError(ierr, messages, f"listing {file}")
    return names


class ScanResult:
    """A scan: per point energy (keV), wavelength (Angstrom), xr0, xi0, delta,
    beta, edge_energy, edge_element; per point and reflection (columns in the
    order of `hkl`) bragg_angle, xrh_mod, xrh_phase, xid_mod, xid_phase,
    xiq_mod, xiq_phase, NaN where the reflection does not exist. Arrays are
    numpy arrays when numpy is installed, else lists."""

    POINT = ("energy", "wavelength", "xr0", "xi0", "delta", "beta", "edge_energy")
    REFLEX = ("bragg_angle", "xrh_mod", "xrh_phase", "xid_mod", "xid_phase", "xiq_mod",
              "xiq_phase")

    def __init__(self, hkl, points, reflex, edge_element):
        self.hkl = list(hkl)
        self.edge_element = edge_element
        try:
            import numpy
            conv = numpy.array
        except ImportError:
            conv = list
        for k, name in enumerate(self.POINT):
            setattr(self, name, conv([p[k] for p in points]))
        # reflex[point][reflection] is a 7-tuple or None.
        order = (0, 1, 4, 2, 5, 3, 6)  # library order: qb, xrh, xid, xiq, phases
        for k, name in enumerate(self.REFLEX):
            rows = [[math.nan if r is None else r[order[k]] for r in row] for row in reflex]
            setattr(self, name, conv(rows))

    def __len__(self):
        return len(self.edge_element)


def scan(code=None, hkl=None, *, energies=None, waves=None, rho=0.0, lattice=None,
         symmetry=0, poisson=0.0, elem=None, atoms=None, occup=None):
    """One material over a sequence of energies (keV) or wavelengths
    (Angstrom): request mode 0 at the first point, then mode 3 (same
    material, new wavelength). Material arguments as for calc()."""
    if (energies is None) == (waves is None):
        raise ValueError("give either energies (keV) or waves (Angstrom)")
    xs = [float(x) for x in (energies if energies is not None else waves)]
    base = _material_call(code, hkl, rho, lattice, symmetry, poisson, elem, atoms, occup)
    # Every point after the first continues the material of the point before
    # (mode 3): no other thread's request may run in between.
    with _native.calc_lock:
        return _scan_points(base, xs, energies is not None)


def _scan_points(base, xs, by_energy):
    hkls = base.hkl
    points, reflex, edges = [], [], []
    seen = set()
    prev = None
    for i, x in enumerate(xs):
        c = base.copy() if prev is None else prev.copy()
        c.mode.value = _MODE_NEW if prev is None else _MODE_NEW_WAVE
        wave = HC / _finite(x, "energy", positive=True) if by_energy else x
        c.wave.value = _finite(wave, "wave", positive=True)
        c.line = _native.text_buffer("", LINE_LEN, "line")
        # Zero order first: it always gives back the material for the next point.
        c.hkl = []
        c.invoke()
        c.hkl = hkls
        where = f"scan at {x:g} {'keV' if by_energy else 'Angstrom'}"
        if c.ierr.value != 0:
            raise ZytError(c.ierr.value, c.messages(), where)
        row = _scan_reflections(c, where, seen)
        msg = c.messages()
        if msg and tuple(msg) not in seen:
            seen.add(tuple(msg))
            _warn(msg, where)
        w = c.wave.value
        # By energy: the energies asked for (the library works at the nearest
        # 32-bit wavelength).
        points.append((x if by_energy else HC / w, w, c.xr0.value, c.xi0.value,
                       0.0 - c.xr0.value / 2, c.xi0.value / 2, c.edge_e.value))
        edges.append(_native.get_text(c.edge_elem.raw))
        reflex.append(row)
        prev = c
    return ScanResult(hkls, points, reflex, edges)


def _scan_reflections(base, where, seen):
    """The reflections of one point: all at once, or one by one when one does
    not exist at this wavelength, so that the others still come out."""
    if not base.hkl:
        return []
    c = base.copy()
    c.mode.value = _MODE_SAME_WAVE
    c.invoke()
    if c.ierr.value == 0:
        msg = c.messages()
        if msg and tuple(msg) not in seen:
            seen.add(tuple(msg))
            _warn(msg, where)
        return list(c.reflex)
    if c.ierr.value != _NO_REFLECTION:
        raise ZytError(c.ierr.value, c.messages(), where)
    row = []
    for m in base.hkl:
        one = base.copy()
        one.mode.value = _MODE_SAME_WAVE
        one.hkl = [m]
        one.invoke()
        if one.ierr.value == 0:
            row.append(one.reflex[0])
        elif one.ierr.value == _NO_REFLECTION:
            row.append(None)
        else:
            raise ZytError(one.ierr.value, one.messages(), where)
    return row
