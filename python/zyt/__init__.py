"""zyt: X-ray optical constants of crystals and other materials.

A native module over the host library of zyt, which the zyt program and its
web API run on too, so that all three give the same numbers, names and
reasons:

    >>> import zyt
    >>> r = zyt.calc()                          # Si, reflection 400, Cu-Ka1
    >>> r.xr0, r.xi0, r.reflections[0].bragg_angle
    >>> zyt.calc("GaAs", hkl=[(1, 1, 1), (2, 2, 0)], energy=10.0)
    >>> zyt.calc("H2O", rho=1.0)                # a formula needs its density
    >>> zyt.list_names("wave")                  # X-ray line names
    >>> s = zyt.scan("Si", hkl=(4, 0, 0), energies=numpy.linspace(5, 30, 200))
    >>> m = zyt.mirror("Pt", energy=10)         # reflectivity against angle
    >>> m.angle_mrad, m.reflectivity, m.critical_angle_mrad
    >>> f = zyt.filter([("Be", 25), ("Kapton", 50)], energy=8)
    >>> f.transmission

A failure raises ZytError with the library's code and message lines (and a
plain reason where the hosts have one); a warning of a request that
succeeded is issued as a ZytWarning through the warnings module (and kept
in Result.messages).

The module may be used from several threads and across os.fork(): each
library runs one call at a time, a scan holds the calculation library for
all its points (each continues the one before), and a forked child starts
with both libraries free.

Where the libraries and data are found: see zyt._native (ZYT_LIB_DIR,
ZYT_DATA_DIR, ZYT). The database directory is fixed at the first call of the
process: set ZYT_DATA_DIR before it.
"""

from __future__ import annotations

import warnings
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import _native
from ._native import data_dir, lib_dir
from ._version import __version__

__all__ = ["calc", "list_names", "scan", "mirror", "filter", "MirrorResult", "FilterResult", "symmetry_name", "crystal_system", "d_spacing", "phase_over_pi", "Result",
           "Reflection", "ScanResult", "ZytError", "ZytWarning", "HC", "LIBRARY_HC",
           "BAND_KEV", "data_dir", "lib_dir", "read_cif", "add_cif", "init_db", "__version__"]

#: One reflection: (h, k, l) or (h, k, i, l) as a tuple, list or numpy array,
#: or a text "4,0,0", "4 0 0", "400" or "0003".
Miller = Union[str, Sequence[int]]
#: One reflection, or several (a list of them, or an n x 3 or n x 4 array).
HklArg = Union[Miller, Iterable[Miller], None]
#: Per-component overrides, in component order; None, "" or 0 leave one to the databases.
ElemArg = Union[str, Sequence[Optional[str]], None]

# The constants of the host library, read when first asked for (that loads
# the libraries): HC, LIBRARY_HC, BAND_KEV, MIN_KEV, MAX_KEV, FORBIDDEN_RATIO,
# DEFAULT_CODE, DEFAULT_LINE, DEFAULT_HKL and the text lengths of the C API.
_CONSTANTS = ("HC", "LIBRARY_HC", "BAND_KEV", "MIN_KEV", "MAX_KEV", "FORBIDDEN_RATIO",
              "DEFAULT_CODE", "DEFAULT_LINE", "DEFAULT_HKL", "LINE_LEN", "CODE_LEN", "ELEM_LEN",
              "MAX_COMP", "MSG_LINES", "MSG_LEN", "NAME_LEN")


def __getattr__(name: str) -> Any:
    if name in _CONSTANTS:
        return getattr(_native.native(), name)
    raise AttributeError(f"module 'zyt' has no attribute {name!r}")


class ZytError(Exception):
    """A request that failed: `code` is the library's error code (negative
    when input is missing), `lines` its message lines, `reason` the plain
    reason the hosts give for the common failures (unknown material or line
    with the close names, a formula without density), else ""."""

    def __init__(self, code: int, lines: Iterable[str], context: str = "",
                 reason: str = "") -> None:
        self.code = code
        self.lines = list(lines)
        self.reason = reason
        text = [reason] if reason else []
        text += self.lines if self.lines or reason else [no_message_reason(code)]
        head = f"{context}: " if context else ""
        super().__init__(f"{head}error code {code}" + "".join("\n" + t for t in text))


def no_message_reason(code: int) -> str:
    """A plain reason for a failure the library gave no message lines for."""
    return _native.native().no_message_reason(code)


class ZytWarning(UserWarning):
    """The library's warning of a request that succeeded."""


def symmetry_name(code: int) -> str:
    """The library's name of a symmetry code 1..8 ('' for anything else)."""
    return _native.native().symmetry_name(int(code))


def crystal_system(code: int) -> str:
    """The crystal system of a symmetry code 1..8 as textbooks name it
    ('orthorhombic' for 'Rhombic'; '' for anything else)."""
    return _native.native().crystal_system(int(code))


def d_spacing(lattice: Sequence[float], hkl: Sequence[int]) -> Optional[float]:
    """Interplanar spacing (Angstrom) of reflection hkl in a cell of six
    lattice constants; None for a degenerate cell or hkl 0 0 0."""
    return _native.native().d_spacing([float(x) for x in lattice], hkl)


def phase_over_pi(p: float) -> float:
    """A phase/pi brought into (-1, 1]: pi is 1, never -1; zero never -0."""
    return _native.native().phase_over_pi(float(p))


def _warn(lines, context=""):
    if lines:
        head = f"{context}: " if context else ""
        warnings.warn(ZytWarning(head + "\n".join(lines)), stacklevel=3)


class Reflection:
    """One reflection's outputs: Bragg angle (degrees), d-spacing (Angstrom),
    moduli and phases/pi (in (-1, 1]) of xrh and of the dipole and quadrupole
    xih, and |xih/xrh| (dipole part); `forbidden` when |xrh| is below 1e-6 of
    |xr0| (no phases, no widths then). The dynamical-theory quantities of
    the Bragg case, for the asymmetry angle of the request: asymmetry_factor
    b, refraction_shift_urad / _arcsec of the centre, corrected_bragg_angle
    (degrees), and per polarisation (`sigma`, `pi`: dicts) the Darwin width
    darwin_width_urad / _arcsec, exit_width_urad (|b| times it),
    curve_fwhm_urad and peak_reflectivity of the thick crystal's rocking
    curve, extinction_length_um (Lambda0/pi, the 1/e depth of the
    amplitude), resolution_dE_over_E, resolution_dE_eV and a `note` where
    its values are left out. bragg_angle_host is the host's angle from d and
    the wavelength where it stands in for the library's (near
    backscattering), else None; `notes` the report's note lines (grazing
    cut, backscattering, pi, forbidden). A left-out value is None. A
    reflection that could not be computed has `error` (a plain reason),
    `ierr` and `messages` (the library's lines) and None elsewhere. The
    values are those of `zyt calc --json`."""

    __slots__ = ("hkl", "d_spacing", "bragg_angle", "bragg_angle_host", "xrh_mod", "xrh_phase", "xid_mod",
                 "xid_phase", "xiq_mod", "xiq_phase", "xih_over_xrh", "forbidden",
                 "asymmetry_factor", "refraction_shift_urad", "refraction_shift_arcsec",
                 "corrected_bragg_angle", "sigma", "pi", "error", "ierr", "lambda_over_2d",
                 "messages", "notes")

    def __init__(self, doc: Dict[str, Any]) -> None:
        for k in self.__slots__:
            setattr(self, k, doc[k])
        self.hkl = tuple(self.hkl)

    @property
    def ok(self) -> bool:
        return self.error is None

    def as_dict(self) -> Dict[str, Any]:
        d = {k: getattr(self, k) for k in self.__slots__}
        d["hkl"] = list(self.hkl)
        d["sigma"], d["pi"] = dict(self.sigma), dict(self.pi)
        d["messages"] = list(self.messages)
        d["notes"] = list(self.notes)
        return d

    def __repr__(self) -> str:
        return (f"Reflection(hkl={self.hkl}, bragg_angle={self.bragg_angle!r}, "
                f"xrh_mod={self.xrh_mod!r}, xid_mod={self.xid_mod!r})")


class Result:
    """Every output of one request, and what users derive from them:
    delta = -xr0/2, beta = xi0/2, the critical angle sqrt(-xr0) in radians,
    the photoabsorption length lambda / (2 pi xi0) in micrometres (no Compton
    or Rayleigh part: the atom data hold none), and beside it the attenuation
    length with Rayleigh and Compton scattering and the mass attenuation
    coefficient in cm^2/g (attenuation.json, Elam's tables). `energy` is the
    energy as asked, else HC / wavelength; `warnings` the hosts' own warning
    lines (an energy outside BAND_KEV); `notes` how the request was read (a
    name taken for a code: "kapton → Kapton"). The values are those of `zyt calc --json`
    (the library's 32-bit floats in their shortest decimal form); the
    document is made when a value is first read."""

    _KEYS = ("code", "symmetry", "symmetry_name", "crystal_system", "components", "lattice",
             "density", "poisson", "line", "wavelength", "energy", "edge_energy", "edge_element",
             "mode", "xr0", "xi0", "delta", "beta", "critical_angle_rad",
             "photoabsorption_length_um", "attenuation_length_um", "mass_attenuation_cm2_g",
             "asymmetry_angle", "reflections", "messages", "warnings", "notes", "ierr", "version")
    __slots__ = ("_outcome", "_doc")

    def __init__(self, outcome) -> None:
        self._outcome = outcome
        self._doc = None

    def _document(self) -> Dict[str, Any]:
        if self._doc is None:
            doc = self._outcome.document()
            doc["lattice"] = tuple(doc["lattice"])
            doc["reflections"] = [Reflection(r) for r in doc["reflections"]]
            self._doc = doc
        return self._doc

    def __getattr__(self, name: str) -> Any:
        if name in Result._KEYS:
            return self._document()[name]
        raise AttributeError(f"'Result' object has no attribute {name!r}")

    @property
    def absorption_length_um(self) -> Optional[float]:
        """The photoabsorption length (the old name)."""
        return self.photoabsorption_length_um

    @property
    def rho(self) -> float:
        return self.density

    @property
    def elem(self) -> List[str]:
        return [c["element"] for c in self.components]

    @property
    def atoms(self) -> List[int]:
        return [c["atoms"] for c in self.components]

    @property
    def occup(self) -> List[float]:
        return [c["occupation"] for c in self.components]

    def as_dict(self) -> Dict[str, Any]:
        """The document of `zyt calc --json` (and of /api/calc)."""
        return self._outcome.document()

    def __repr__(self) -> str:
        return (f"Result(code={self.code!r}, wavelength={self.wavelength!r}, "
                f"xr0={self.xr0!r}, xi0={self.xi0!r}, reflections={self.reflections!r})")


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
             or "0003" for hexagonal. Default 400 when code is not given either.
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
    ext = _native.native()
    # The listing library too: a name the calculation does not know is looked
    # for among the codes it lists.
    with _native.calc_lock, _native.list_lock:
        out, ok, material, whole, messages, warned, failed = ext.calc(
            code, hkl, line, wave, energy, rho, lattice, symmetry, poisson, elem, atoms, occup,
            mode, asym, strict)
    if not ok:
        with _native.list_lock:
            reason = out.reason()
        raise ZytError(material, messages, reason=reason)
    if whole != 0:
        hkl0, why, ierr, lines = failed[0]
        raise ZytError(whole, lines, f"reflection ({hkl0}): {why}")
    if messages:
        _warn(messages)
    for w in warned:
        _warn([w])
    for hkl0, why, _, _ in failed:
        _warn([why], f"reflection ({hkl0})")
    return Result(out)


def list_names(file: str, xkey: int = 0, fkey: int = 0, ckey: int = 0) -> List[str]:
    """The names a database file holds ("coord", "atom", "wave", "group"),
    sorted as the lister sorts them; the keys filter coord.zyt."""
    ext = _native.native()
    with _native.list_lock:
        ierr, names, messages = ext.list_names(str(file), int(xkey), int(fkey), int(ckey))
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
    installed, else lists. The values are those of /api/scan."""

    POINT = ("energy", "wavelength", "xr0", "xi0", "delta", "beta", "edge_energy")
    REFLEX = ("bragg_angle", "xrh_mod", "xrh_phase", "xid_mod", "xid_phase", "xiq_mod",
              "xiq_phase")

    def __init__(self, columns: Dict[str, Any]) -> None:
        self.hkl = columns["hkl"]
        self.edge_element = columns["edge_element"]
        #: How the request was read (a name taken for a code: "kapton → Kapton").
        self.notes = columns["notes"]
        for name in self.POINT + self.REFLEX + ("darwin_width_sigma_urad",
                                                "darwin_width_pi_urad"):
            setattr(self, name, columns[name])

    def __len__(self) -> int:
        return len(self.edge_element)


def _have_numpy() -> bool:
    try:
        import numpy  # noqa: F401
    except ImportError:
        return False
    return True


def scan(code: Optional[str] = None, hkl: HklArg = None, *,
         energies: Optional[Iterable[float]] = None, waves: Optional[Iterable[float]] = None,
         rho: float = 0.0, lattice: Optional[Sequence[Optional[float]]] = None,
         symmetry: int = 0, poisson: float = 0.0, elem: ElemArg = None,
         atoms: Optional[Sequence[Optional[int]]] = None,
         occup: Optional[Sequence[Optional[float]]] = None, asym: float = 0.0) -> ScanResult:
    """One material over a sequence of energies (keV) or wavelengths
    (Angstrom), numpy arrays or any iterable: request mode 0 at the first
    point, then mode 3 (same material, new wavelength). Material arguments
    as for calc(); asym the asymmetry angle (degrees) of the Darwin widths."""
    ext = _native.native()
    # Every point after the first continues the material of the point before
    # (mode 3): no other thread's request may run in between.
    with _native.calc_lock, _native.list_lock:
        out = ext.scan(code, hkl, energies, waves, float(rho), lattice, int(symmetry),
                       float(poisson), elem, atoms, occup, float(asym), _have_numpy())
    for where, lines in out["warnings"]:
        _warn(lines, f"scan {where}")
    if out["ierr"] != 0:
        raise ZytError(out["ierr"], out["messages"], f"scan {out['at']}")
    return ScanResult(out)


def _columns(value: Any, numpy: bool) -> Any:
    """A document's value with its lists of numbers as float arrays (None
    becomes NaN); dicts and lists of dicts are gone through."""
    if isinstance(value, dict):
        return {k: _columns(v, numpy) for k, v in value.items()}
    if isinstance(value, list):
        if numpy and value and all(v is None or (isinstance(v, (int, float)) and not isinstance(v, bool))
                                   for v in value):
            import numpy as np
            return np.array([np.nan if v is None else v for v in value], dtype=float)
        return [_columns(v, numpy) for v in value]
    return value


class _Curve:
    """A mirror's or filter's document: each field an attribute, its curves
    numpy arrays (lists without numpy); as_dict() the document itself."""

    def __init__(self, doc: Dict[str, Any]) -> None:
        self._doc = doc
        numpy = _have_numpy()
        for k, v in doc.items():
            setattr(self, k, _columns(v, numpy))

    def as_dict(self) -> Dict[str, Any]:
        import copy
        return copy.deepcopy(self._doc)


class MirrorResult(_Curve):
    """The reflectivity of a mirror, coated mirror or multilayer, the fields
    of `zyt mirror --json`: `against` ("angle" or "energy"); the curve
    `angle_mrad` (or `energy_kev`), `reflectivity` (unpolarised),
    `reflectivity_s`, `reflectivity_p` as arrays; the fixed `energy_kev` (or
    `angle_mrad`); `critical_angle_mrad` (or `critical_energy_kev`) of the
    surface's material, None when the curve does not reach it; `materials`
    (role, code, density, delta, beta, critical_angle_mrad); for a
    multilayer `period_angstrom` and `bragg_peaks` (order, position,
    bragg_law_ position, reflectivity); `warnings`."""

    def __len__(self) -> int:
        return len(self.reflectivity)

    def __repr__(self) -> str:
        return f"MirrorResult(against={self.against!r}, points={len(self)})"


class FilterResult(_Curve):
    """The transmission of a stack of filters, the fields of `zyt filter
    --json`: `energy_kev` and `transmission` of the stack (arrays for a
    curve, numbers at one energy); per filter (`filters`: code,
    thickness_um, density, transmission, attenuation_length_um,
    photoabsorption_length_um, mass_attenuation_cm2_g and its photo_,
    coherent_ and incoherent_cm2_g parts); the absorption `edges` in range
    (element, edge, energy_kev); `warnings`."""

    def __repr__(self) -> str:
        return f"FilterResult(filters={[f['code'] for f in self.filters]!r})"


def _optics(kind: str, failure, doc):
    if failure is not None:
        ierr, lines, reason = failure
        raise ZytError(ierr, lines, kind, reason=reason)
    for w in doc["warnings"]:
        _warn([w])
    return doc


def _from_keyword(fn: str, extra: Dict[str, Any], from_: Any) -> Any:
    # `from` is a keyword of Python: it is taken as from_, or from a
    # document's fields (zyt.mirror(**body)).
    unknown = [k for k in extra if k != "from"]
    if unknown:
        raise TypeError(f"{fn}() got an unexpected keyword argument {unknown[0]!r}")
    if "from" in extra:
        if from_ is not None:
            raise TypeError(f"{fn}(): give from_ or from, not both")
        return extra["from"]
    return from_


#: A layer of a mirror: {"code", "thickness", "roughness", "rho"} (Angstrom,
#: g/cm^3) or (code, thickness[, roughness[, rho]]).
LayerArg = Union[Dict[str, Any], Sequence[Any]]


def mirror(code: str, *, rho: float = 0.0, roughness: float = 0.0,
           layers: Optional[Sequence[LayerArg]] = None, period: Optional[Sequence[LayerArg]] = None,
           periods: Optional[int] = None, line: Optional[str] = None, wave: Optional[float] = None,
           energy: Optional[float] = None, angle: Optional[float] = None,
           from_: Optional[float] = None, to: Optional[float] = None,
           angle_from: Optional[float] = None, angle_to: Optional[float] = None,
           points: Optional[int] = None, unit: str = "mrad", **extra: Any) -> MirrorResult:
    """Specular reflectivity of a substrate under layers (`zyt mirror`,
    /api/mirror), Parratt's recursion with Nevot-Croce roughness.

    code, rho, roughness   the substrate: code, element or formula; density
                           (g/cm^3, a formula needs it); rms roughness (Angstrom)
    layers                 from the surface down: dicts {"code", "thickness",
                           "roughness", "rho"} or (code, thickness[, roughness[, rho]])
    period, periods        a multilayer: the layers of one period, repeated
                           `periods` times below `layers`
    line / wave / energy   a curve against angle at this energy (default Cu-Ka1);
    angle_from, angle_to   its range in `unit` (default 0 to a few critical angles)
    angle                  a curve against energy at this grazing angle, from
                           `from_` (or from=) to `to` keV (default 4 to 40)
    points                 number of points (default 501 angles, 361 energies)
    unit                   "mrad" (default) or "deg"

    Raises ValueError for a request the hosts refuse, ZytError for a
    material the library refuses."""
    from_ = _from_keyword("mirror", extra, from_)
    ext = _native.native()
    with _native.calc_lock, _native.list_lock:
        failure, doc = ext.mirror(code, float(rho), float(roughness), layers, period, periods, line, wave,
                                  energy, angle, from_, to, angle_from, angle_to, points, unit)
    return MirrorResult(_optics("mirror", failure, doc))


#: A filter: {"code", "thickness_um", "rho"} or (code, thickness_um[, rho]).
FilterArg = Union[Dict[str, Any], Sequence[Any]]


def filter(filters: Sequence[FilterArg], *, energy: Optional[float] = None,
           from_: Optional[float] = None, to: Optional[float] = None,
           points: Optional[int] = None, **extra: Any) -> FilterResult:
    """Transmission of a stack of filters and windows (`zyt filter`,
    /api/filter) from the total attenuation (photoabsorption, Rayleigh and
    Compton scattering), at one `energy` (keV) or from `from_` (or from=)
    to `to` keV (default 4 to 40) in `points` points (default 361).

    filters   dicts {"code", "thickness_um", "rho"} or (code, thickness_um[, rho])

    Raises ValueError for a request the hosts refuse, ZytError for a
    material the library refuses."""
    from_ = _from_keyword("filter", extra, from_)
    ext = _native.native()
    with _native.calc_lock, _native.list_lock:
        failure, doc = ext.filter(filters, energy, from_, to, points)
    return FilterResult(_optics("filter", failure, doc))


def read_cif(path: str, *, code: str = "", block: str = "") -> Dict[str, Any]:
    """The coord.zyt entry a small-molecule CIF gives (`zyt db show`), as a
    dict: code, symmetry, symmetry_name, cell, components (element, b,
    occupancy, positions), atoms, cif_density, temperature and `text`, the
    entry's lines. Raises ValueError for a CIF the entry layout cannot take."""
    return _native.native().read_cif(str(path), block, code)


def add_cif(dir: str, path: str, *, code: str = "", block: str = "") -> Dict[str, Any]:
    """Appends the entry of a CIF to DIR/coord.zyt and computes it (`zyt db
    add`); DIR must be the database directory of this process (ZYT_DATA_DIR),
    or one the libraries have not read yet. Returns the entry's dict with the
    density the library computed. Raises ValueError when nothing was written,
    ZytError when the entry did not compute and was taken out again."""
    ext = _native.native()
    with _native.calc_lock:
        ierr, entry, lines, unrestored, context = ext.add_cif(str(dir), str(path), code, block)
    if entry:
        if entry["cif_density"]:
            diff = entry["density"] / entry["cif_density"] - 1.0
            if abs(diff) > ext.DENSITY_TOLERANCE:
                _warn(["the computed density differs from the CIF's by more than 1 %; check "
                       "the sites and occupancies"])
        return entry
    kept = f"; it stays in the file, which could not be put back: {unrestored}" if unrestored else ""
    # The library's lines, then which of the CIF's sites stand behind its components.
    raise ZytError(ierr, lines + context, f"computing the new entry{kept}")


def init_db(dir: str, *, force: bool = False, empty: bool = False) -> List[str]:
    """Copies the shipped database files into DIR (`zyt db init`): with
    `empty`, coord.zyt without the shipped structures. Returns the names
    written; refuses to replace a file there unless `force`."""
    source = data_dir()
    if source is None:
        raise ValueError("the shipped database files are not found (ZYT_DATA_DIR)")
    return _native.native().init_db(str(dir), bool(force), bool(empty), str(source))


from ._curve import CurveResult, ReflectionList, curve, reflections  # noqa: E402

__all__ += ["curve", "reflections", "CurveResult", "ReflectionList"]
