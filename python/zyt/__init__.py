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
ZYT_DATA_DIR, ZYT). The database directory is fixed at the first call of the
process: set ZYT_DATA_DIR before it.
"""

from __future__ import annotations

import ctypes
import math
import numbers
import operator
import struct
import warnings
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import _attenuation, _native
from ._native import CODE_LEN, ELEM_LEN, LINE_LEN, MAX_COMP, data_dir, lib_dir
from ._version import __version__

__all__ = ["calc", "list_names", "scan", "symmetry_name", "crystal_system", "d_spacing", "phase_over_pi", "Result",
           "Reflection", "ScanResult", "ZytError", "ZytWarning", "HC", "LIBRARY_HC",
           "BAND_KEV", "data_dir", "lib_dir", "__version__"]

#: One reflection: (h, k, l) or (h, k, i, l) as a tuple, list or numpy array,
#: or a text "4,0,0", "4 0 0" or "400".
Miller = Union[str, Sequence[int]]
#: One reflection, or several (a list of them, or an n x 3 or n x 4 array).
HklArg = Union[Miller, Iterable[Miller], None]
#: Per-component overrides, in component order; None, "" or 0 leave one to the databases.
ElemArg = Union[str, Sequence[Optional[str]], None]

#: hc in keV Angstrom, the current exact value: a given energy becomes the
#: wavelength HC / energy before the library sees it.
HC = 12.398419843320026
#: hc as the library converts internally (edge energies, dispersion): 26 ppm less.
LIBRARY_HC = 12.3981
#: The band the atom data were fitted and checked for (docs/data-accuracy.md).
BAND_KEV = (4.0, 40.0)
#: Outside these the module refuses to compute.
MIN_KEV, MAX_KEV = 0.1, 1000.0
#: |xrh| below this fraction of |xr0|: a forbidden reflection.
FORBIDDEN_RATIO = 1e-6
_ARCSEC = 180 * 3600 / math.pi
_FORBIDDEN_TEXT = "forbidden (structure factor \u2248 0)"

DEFAULT_CODE = "Si"
DEFAULT_LINE = "Cu-Ka1"
DEFAULT_HKL = (4, 0, 0)

_SYMMETRY_NAMES = ("Cubic", "Hexagonal/Threegonal", "Tetragonal", "Threegonal(Rhombohedral)",
                   "Rhombic", "Monoclinic", "Threeclinic", "** Amorphous **")

_MODE_NEW = 0
_MODE_NEW_WAVE = 3
_MODE_SAME_WAVE = 5
_NO_REFLECTION = 5
_ZERO_INDICES = 1


class ZytError(Exception):
    """A request that failed: `code` is the library's error code (negative
    when input is missing), `lines` its message lines."""

    def __init__(self, code: int, lines: Iterable[str], context: str = "") -> None:
        self.code = code
        self.lines = list(lines)
        text = "\n".join(self.lines) if self.lines else no_message_reason(code)
        head = f"{context}: " if context else ""
        super().__init__(f"{head}error code {code}" + (f"\n{text}" if text else ""))


def no_message_reason(code: int) -> str:
    """A plain reason for a failure the library gave no message lines for."""
    if code == _NO_REFLECTION:
        return "the wavelength is outside what the database can compute"
    return "the library gave no reason for this failure"


class ZytWarning(UserWarning):
    """The library's warning of a request that succeeded."""


def symmetry_name(code: int) -> str:
    """The library's name of a symmetry code 1..8 ('' for anything else)."""
    return _SYMMETRY_NAMES[code - 1] if 1 <= code <= 8 else ""


# The textbook names of the crystal systems, as the other hosts give them.
_CRYSTAL_SYSTEMS = ("cubic", "hexagonal or trigonal", "tetragonal", "trigonal (rhombohedral axes)",
                    "orthorhombic", "monoclinic", "triclinic", "amorphous")


def crystal_system(code: int) -> str:
    """The crystal system of a symmetry code 1..8 as textbooks name it
    ('orthorhombic' for 'Rhombic'; '' for anything else)."""
    return _CRYSTAL_SYSTEMS[code - 1] if 1 <= code <= 8 else ""


def d_spacing(lattice: Sequence[float], hkl: Sequence[int]) -> Optional[float]:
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


def phase_over_pi(p: float) -> float:
    """A phase/pi brought into (-1, 1]: pi is 1, never -1; zero never -0."""
    if not math.isfinite(p):
        return p
    # Within 5e-6 of -1 is pi too: a float step or two above -1 is the
    # rounding of a structure sum whose phase is pi (sapphire 1 1 -2 0).
    if p < -1 + 5e-6 or p > 1:
        p = 1.0
    return 0.0 if p == 0 else p


def _table_digits(v: float) -> float:
    """A 32-bit value of the library as the shortest decimal that reads back
    to it, so an edge energy has the digits of the atom table (8.979, not
    8.979000091552734)."""
    if not math.isfinite(v):
        return v
    for digits in range(1, 10):
        d = float(f"{v:.{digits}g}")
        if struct.unpack("f", struct.pack("f", d))[0] == v:
            return d
    return v


def is_forbidden(xrh_mod: float, xr0: float) -> bool:
    return xrh_mod == 0 or xrh_mod < FORBIDDEN_RATIO * abs(xr0)


def _polarisation(c, chih, xrh, wave, gamma0, gammah, abs_b, sin2t, tan_t, energy):
    p = {"darwin_width_urad": None, "darwin_width_arcsec": None, "extinction_length_um": None,
         "resolution_dE_over_E": None, "resolution_dE_eV": None}
    if not c > 0:
        return p
    w = 2 * c * chih / (math.sqrt(abs_b) * abs(sin2t))
    p["darwin_width_urad"] = w * 1e6
    p["darwin_width_arcsec"] = w * _ARCSEC
    p["extinction_length_um"] = (wave * math.sqrt(abs(gamma0 * gammah)) / (math.pi * c * xrh)
                                 * 1e-4)
    if tan_t > 0 and math.isfinite(tan_t):
        p["resolution_dE_over_E"] = w / tan_t
        p["resolution_dE_eV"] = w / tan_t * energy * 1e3
    return p


class Reflection:
    """One reflection's outputs: Bragg angle (degrees), d-spacing (Angstrom),
    moduli and phases/pi (in (-1, 1]) of xrh and of the dipole and quadrupole
    xih, and |xih/xrh| (dipole part); `forbidden` when |xrh| is below 1e-6 of
    |xr0| (no phases, no widths then). The dynamical-theory quantities of
    the Bragg case, for the asymmetry angle of the request: asymmetry_factor
    b, refraction_shift_urad / _arcsec of the centre, corrected_bragg_angle
    (degrees), and per polarisation (`sigma`, `pi`: dicts) the Darwin width
    darwin_width_urad / _arcsec, extinction_length_um, resolution_dE_over_E
    and resolution_dE_eV. A reflection that could not be computed has
    `error` (a plain reason), `ierr` and `messages` (the library's lines)
    and None elsewhere."""

    _POL = ("sigma", "pi")
    __slots__ = ("hkl", "d_spacing", "bragg_angle", "xrh_mod", "xrh_phase", "xid_mod",
                 "xid_phase", "xiq_mod", "xiq_phase", "xih_over_xrh", "forbidden",
                 "asymmetry_factor", "refraction_shift_urad", "refraction_shift_arcsec",
                 "corrected_bragg_angle", "sigma", "pi", "error", "ierr", "lambda_over_2d",
                 "messages")

    def __init__(self, hkl, out, lattice, *, xr0=0.0, wave=0.0, energy=0.0, asym=0.0,
                 amorphous=False, error=None, ierr=0, messages=(), lambda_over_2d=None):
        self.hkl = tuple(hkl)
        self.d_spacing = d_spacing(lattice, hkl)
        self.error, self.ierr, self.messages = error, ierr, list(messages)
        self.lambda_over_2d = lambda_over_2d
        for k in self.__slots__[2:17]:
            setattr(self, k, None)
        self.sigma = _polarisation(0, 0, 0, 0, 0, 0, 1, 1, 1, 0)
        self.pi = dict(self.sigma)
        if error is not None:
            return
        qb, xrh, xid, xiq, prh, pid, piq = out
        self.bragg_angle = qb
        if amorphous:
            return
        self.xrh_mod, self.xid_mod, self.xiq_mod = xrh, xid, xiq
        self.forbidden = is_forbidden(xrh, xr0)
        if not self.forbidden:
            self.xrh_phase, self.xid_phase, self.xiq_phase = (
                phase_over_pi(prh), phase_over_pi(pid), phase_over_pi(piq))
            self.xih_over_xrh = xid / xrh if xrh != 0 else None
        # The library gives 90 degrees near backscattering, where the
        # two-beam formulas diverge.
        if not (0 < qb < 90 and wave > 0 and abs(asym) < qb):
            return
        theta = qb * (math.pi / 180)
        alpha = asym * (math.pi / 180)
        gamma0, gammah = math.sin(theta - alpha), -math.sin(theta + alpha)
        sin2t = math.sin(2 * theta)
        b = gamma0 / gammah
        self.asymmetry_factor = b
        if self.forbidden:
            return
        shift = -xr0 * (1 + 1 / abs(b)) / (2 * sin2t)
        self.refraction_shift_urad = shift * 1e6
        self.refraction_shift_arcsec = shift * _ARCSEC
        self.corrected_bragg_angle = qb + shift / (math.pi / 180)
        chih = math.sqrt(xrh * xrh + xid * xid)
        tan_t = math.tan(theta)
        for name, c in (("sigma", 1.0), ("pi", abs(math.cos(2 * theta)))):
            setattr(self, name, _polarisation(c, chih, xrh, wave, gamma0, gammah, abs(b), sin2t,
                                              tan_t, energy))

    @property
    def ok(self) -> bool:
        return self.error is None

    def as_dict(self) -> Dict[str, Any]:
        d = {k: getattr(self, k) for k in self.__slots__}
        d["hkl"] = list(self.hkl)
        d["sigma"], d["pi"] = dict(self.sigma), dict(self.pi)
        return d

    def __repr__(self) -> str:
        return (f"Reflection(hkl={self.hkl}, bragg_angle={self.bragg_angle:.6g}, "
                f"xrh_mod={self.xrh_mod:.6g}, xid_mod={self.xid_mod:.6g})")


class Result:
    """Every output of one request, and what users derive from them:
    delta = -xr0/2, beta = xi0/2, the critical angle sqrt(-xr0) in radians,
    the photoabsorption length lambda / (2 pi xi0) in micrometres (no Compton
    or Rayleigh part: the atom data hold none), and beside it the attenuation
    length with Rayleigh and Compton scattering and the mass attenuation
    coefficient in cm^2/g (attenuation.json, Elam's tables). `energy` is the energy as
    asked, else HC / wavelength; `warnings` the module's own warning lines
    (an energy outside BAND_KEV)."""

    _KEYS = ("code", "symmetry", "symmetry_name", "crystal_system", "components", "lattice", "density",
             "poisson", "line", "wavelength", "energy", "edge_energy", "edge_element", "mode",
             "xr0", "xi0", "delta", "beta", "critical_angle_rad", "photoabsorption_length_um",
             "attenuation_length_um", "mass_attenuation_cm2_g", "asymmetry_angle", "reflections", "messages",
             "warnings", "notes", "ierr", "version")

    def __init__(self, call, rows=None, energy=None, asym=0.0, messages=None, ierr=0):
        self.code = _native.get_text(call.code.raw)
        self.symmetry = call.symmetry.value
        self.symmetry_name = symmetry_name(self.symmetry)
        self.crystal_system = crystal_system(self.symmetry)
        self.elem = [call.elem_name(i) for i in range(min(call.ncomp.value, MAX_COMP))]
        self.atoms = list(call.atoms[:len(self.elem)])
        self.occup = list(call.occup[:len(self.elem)])
        self.lattice = tuple(call.lattice)
        self.density = call.rho.value
        self.poisson = call.poisson.value
        self.line = _native.get_text(call.line.raw)
        self.wavelength = call.wave.value
        self.energy = (float(energy) if energy is not None
                       else HC / self.wavelength if self.wavelength > 0 else 0.0)
        self.asymmetry_angle = float(asym)
        self.edge_energy = _table_digits(call.edge_e.value)
        self.edge_element = _native.get_text(call.edge_elem.raw)
        self.mode = call.mode.value
        self.xr0 = call.xr0.value
        self.xi0 = call.xi0.value
        self.delta = 0.0 - self.xr0 / 2  # 0, not -0, for a blank result
        self.beta = self.xi0 / 2
        self.critical_angle_rad = math.sqrt(-self.xr0) if self.xr0 < 0 else None
        self.photoabsorption_length_um = (self.wavelength / (2 * math.pi * self.xi0) * 1e-4
                                          if self.xi0 > 0 and self.wavelength > 0 else None)
        # Total attenuation, scattering included (attenuation.json).
        mass = None
        if self.energy > 0 and self.density > 0:
            mass = _attenuation.mass_attenuation(
                [(e, n * q) for e, n, q in zip(self.elem, self.atoms, self.occup)], self.energy)
        self.mass_attenuation_cm2_g = mass[0] + mass[1] + mass[2] if mass else None
        self.attenuation_length_um = (1e4 / (self.mass_attenuation_cm2_g * self.density)
                                      if self.mass_attenuation_cm2_g else None)
        if rows is None:
            rows = [{"ok": True, "out": out} for out in call.reflex]
        self.reflections = []
        for h, row in zip(call.hkl, rows):
            if row["ok"]:
                self.reflections.append(Reflection(
                    h, row["out"], self.lattice, xr0=self.xr0, wave=self.wavelength,
                    energy=self.energy, asym=asym, amorphous=self.symmetry == 8,
                    messages=row.get("messages", ())))
            else:
                self.reflections.append(Reflection(
                    h, None, self.lattice, error=row["error"], ierr=row["ierr"],
                    messages=row["messages"], lambda_over_2d=row.get("lambda_over_2d")))
        self.messages = call.messages() if messages is None else list(messages)
        self.warnings = []
        self.notes = []  # how the request was read; names are taken as typed here
        lo, hi = BAND_KEV
        if not lo <= self.energy <= hi:
            self.warnings.append(f"outside the {lo:g}-{hi:g} keV band of the atom data: "
                                 "values are extrapolated")
        self.ierr = ierr
        self.version = __version__

    @property
    def absorption_length_um(self) -> Optional[float]:
        """The photoabsorption length (the old name)."""
        return self.photoabsorption_length_um

    @property
    def components(self) -> List[Dict[str, Any]]:
        return [{"element": e, "atoms": n, "occupation": q}
                for e, n, q in zip(self.elem, self.atoms, self.occup)]

    @property
    def rho(self) -> float:
        return self.density

    def as_dict(self) -> Dict[str, Any]:
        """The same keys as `zyt calc --json`."""
        d = {k: getattr(self, k) for k in self._KEYS}
        d["lattice"] = list(self.lattice)
        d["reflections"] = [r.as_dict() for r in self.reflections]
        return d

    def __repr__(self) -> str:
        return (f"Result(code={self.code!r}, wavelength={self.wavelength:.7g}, "
                f"xr0={self.xr0:.6g}, xi0={self.xi0:.6g}, reflections={self.reflections!r})")


def _index(x: Any) -> int:
    """A Miller index: an integer of any kind (numpy's too), or a number of
    integral value; anything else is an error, not cut to an integer."""
    try:
        return operator.index(x)
    except TypeError:
        pass
    if isinstance(x, numbers.Real) and float(x).is_integer():
        return int(x)
    raise ValueError(f"hkl: {x!r} is not an integer index")


def _hkl_list(hkl: HklArg) -> List[Tuple[int, int, int]]:
    if hkl is None:
        return []
    if isinstance(hkl, str):
        hkl = [hkl]
    items = list(hkl)
    if items and all(isinstance(x, numbers.Number) for x in items):
        items = [items]  # one reflection given as (h, k, l), numpy's integers too
    out = []
    for m in items:
        if isinstance(m, str):
            # "4,0,0", "4 0 0" as the page takes them, or "400".
            parts = m.split(",") if "," in m else m.split() if m.strip().count(" ") else list(m)
            m = [int(x) for x in parts]
        m = [_index(x) for x in m]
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
    if wave is not None or energy is not None:
        kev = float(energy) if energy is not None else HC / float(wave)
        _check_energy(kev, "energy" if energy is not None else "wave")


def _check_energy(kev, what):
    if not kev >= MIN_KEV:
        raise ValueError(f"{what}: the energy {kev:g} keV lies below {MIN_KEV:g} keV, "
                         "beyond the atom data")
    if not kev <= MAX_KEV:
        raise ValueError(f"{what}: the energy {kev:g} keV lies above {MAX_KEV:g} keV, "
                         "beyond the atom data")


def _warn(lines, context=""):
    if lines:
        head = f"{context}: " if context else ""
        warnings.warn(ZytWarning(head + "\n".join(lines)), stacklevel=3)


def _blank_messages(c):
    ctypes.memset(c.msg, ord(" "), len(c.msg.raw))


def _reflex_reason(ierr, lambda_over_2d):
    if ierr == _ZERO_INDICES:
        return "the zero order, not a reflection: h, k and l are all 0"
    if ierr == _NO_REFLECTION and lambda_over_2d is not None and lambda_over_2d > 1:
        return f"does not exist at this wavelength (\u03bb/2d = {lambda_over_2d:.6f})"
    return f"failed, error code {ierr}"


def _compute(c, asym):
    """The material once, then its reflections with the material kept (mode
    5), one by one when one of them fails; all under the library's lock.
    Returns (rows, messages); c holds the material's outputs."""
    hkls = c.hkl
    rows = []
    with _native.calc_lock:
        c.hkl = []
        c.invoke()
        c.hkl = hkls
        messages = c.messages()
        if c.ierr.value != 0 or not hkls:
            c.reflex = [(0.0,) * 7 for _ in hkls]
            return rows, messages
        a = c.copy()
        a.mode.value = _MODE_SAME_WAVE
        _blank_messages(a)
        a.invoke()
        if a.ierr.value == 0:
            rows = [{"ok": True, "out": out} for out in a.reflex]
            more = a.messages()
            if more and more != messages:
                messages = messages + more
        else:
            for m in hkls:
                one = c.copy()
                one.mode.value = _MODE_SAME_WAVE
                one.hkl = [m]
                _blank_messages(one)
                one.invoke()
                lines = one.messages()
                if one.ierr.value == 0:
                    rows.append({"ok": True, "out": one.reflex[0],
                                 "messages": [] if lines == messages else lines})
                    continue
                d = d_spacing(tuple(c.lattice), m)
                l2d = c.wave.value / (2 * d) if d and c.wave.value > 0 else None
                rows.append({"ok": False, "ierr": one.ierr.value, "messages": lines,
                             "lambda_over_2d": l2d,
                             "error": _reflex_reason(one.ierr.value, l2d)})
    c.reflex = [r["out"] if r["ok"] else (0.0,) * 7 for r in rows]
    if asym:
        for r in rows:
            if r["ok"] and not abs(asym) < r["out"][0]:
                r.update(ok=False, ierr=0, messages=[], error=(
                    f"the asymmetry angle {asym:g} degrees is not smaller than the Bragg "
                    f"angle {r['out'][0]:g} degrees"))
    return rows, messages


def calc(code: Optional[str] = None, hkl: HklArg = None, *, line: Optional[str] = None,
         wave: Optional[float] = None, energy: Optional[float] = None, rho: float = 0.0,
         lattice: Optional[Sequence[Optional[float]]] = None, symmetry: int = 0,
         poisson: float = 0.0, elem: ElemArg = None,
         atoms: Optional[Sequence[Optional[int]]] = None,
         occup: Optional[Sequence[Optional[float]]] = None, mode: int = 0, asym: float = 0.0,
         strict: bool = False) -> Result:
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
    asym     asymmetry angle in degrees between the reflecting planes and the
             surface (Bragg case; 0 symmetric) for the dynamical quantities
    strict   raise when any reflection cannot be computed; otherwise only
             when none of those asked for can (the others carry `error`)
    """
    c = _material_call(code, hkl, rho, lattice, symmetry, poisson, elem, atoms, occup)
    _set_wave(c, line, wave, energy)
    if not -1 <= int(mode) <= 5:
        raise ValueError("mode must lie in -1..5")
    c.mode.value = int(mode)
    asym = _finite(asym, "asym")
    if not abs(asym) < 90:
        raise ValueError("asym: the asymmetry angle must lie between -90 and 90 degrees")
    rows, messages = _compute(c, asym)
    if c.ierr.value != 0:
        raise ZytError(c.ierr.value, messages)
    failed = [r for r in rows if not r["ok"]]
    ok = not rows or (not failed if strict else len(failed) < len(rows))
    if not ok:
        first = failed[0]
        hkl0 = c.hkl[rows.index(first)]
        raise ZytError(first["ierr"] or 1, first["messages"],
                       f"reflection {hkl0}: {first['error']}")
    result = Result(c, rows, energy=energy, asym=asym, messages=messages)
    _warn(result.messages)
    for w in result.warnings:
        _warn([w])
    for r in result.reflections:
        if not r.ok:
            _warn([r.error], f"reflection {r.hkl}")
    return result


def list_names(file: str, xkey: int = 0, fkey: int = 0, ckey: int = 0) -> List[str]:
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
    xiq_mod, xiq_phase (phases in (-1, 1]), darwin_width_sigma_urad,
    darwin_width_pi_urad (for the scan's asymmetry angle), NaN where the
    reflection does not exist. Arrays are numpy arrays when numpy is
    installed, else lists."""

    POINT = ("energy", "wavelength", "xr0", "xi0", "delta", "beta", "edge_energy")
    REFLEX = ("bragg_angle", "xrh_mod", "xrh_phase", "xid_mod", "xid_phase", "xiq_mod",
              "xiq_phase")

    def __init__(self, hkl, points, reflex, edge_element, asym=0.0):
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
            phase = name.endswith("_phase")
            rows = [[math.nan if r is None else phase_over_pi(r[order[k]]) if phase
                     else r[order[k]] for r in row] for row in reflex]
            setattr(self, name, conv(rows))
        for pol in ("sigma", "pi"):
            rows = []
            for p, row in zip(points, reflex):
                cells = []
                for h, r in zip(self.hkl, row):
                    w = None
                    if r is not None:
                        f = Reflection(h, r, (0.0,) * 6, xr0=p[2], wave=p[1], energy=p[0],
                                       asym=asym)
                        w = getattr(f, pol)["darwin_width_urad"]
                    cells.append(math.nan if w is None else w)
                rows.append(cells)
            setattr(self, f"darwin_width_{pol}_urad", conv(rows))

    def __len__(self) -> int:
        return len(self.edge_element)


def scan(code: Optional[str] = None, hkl: HklArg = None, *,
         energies: Optional[Iterable[float]] = None, waves: Optional[Iterable[float]] = None,
         rho: float = 0.0, lattice: Optional[Sequence[Optional[float]]] = None,
         symmetry: int = 0, poisson: float = 0.0, elem: ElemArg = None,
         atoms: Optional[Sequence[Optional[int]]] = None,
         occup: Optional[Sequence[Optional[float]]] = None, asym: float = 0.0) -> ScanResult:
    """One material over a sequence of energies (keV) or wavelengths
    (Angstrom): request mode 0 at the first point, then mode 3 (same
    material, new wavelength). Material arguments as for calc(); asym the
    asymmetry angle (degrees) of the Darwin widths."""
    if (energies is None) == (waves is None):
        raise ValueError("give either energies (keV) or waves (Angstrom)")
    xs = [float(x) for x in (energies if energies is not None else waves)]
    asym = _finite(asym, "asym")
    if not abs(asym) < 90:
        raise ValueError("asym: the asymmetry angle must lie between -90 and 90 degrees")
    lo, hi = BAND_KEV
    for x in xs:
        kev = x if energies is not None else HC / _finite(x, "wave", positive=True)
        _check_energy(_finite(kev, "energy", positive=True),
                      "energy" if energies is not None else "wave")
    for x in xs:
        kev = x if energies is not None else HC / x
        if not lo <= kev <= hi:
            _warn([f"outside the {lo:g}-{hi:g} keV band of the atom data: values are "
                   "extrapolated"], f"scan at {x:g} {'keV' if energies is not None else 'Angstrom'}")
            break
    base = _material_call(code, hkl, rho, lattice, symmetry, poisson, elem, atoms, occup)
    # Every point after the first continues the material of the point before
    # (mode 3): no other thread's request may run in between.
    with _native.calc_lock:
        return _scan_points(base, xs, energies is not None, asym)


def _scan_points(base, xs, by_energy, asym):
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
                       0.0 - c.xr0.value / 2, c.xi0.value / 2, _table_digits(c.edge_e.value)))
        edges.append(_native.get_text(c.edge_elem.raw))
        reflex.append(row)
        prev = c
    return ScanResult(hkls, points, reflex, edges, asym)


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
