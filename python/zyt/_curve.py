"""zyt.curve and zyt.reflections: the rocking curve of one reflection and
the list of a crystal's reflections, computed by the host library (the
numbers of `zyt curve --json` and `zyt reflections --json`)."""

from __future__ import annotations

from typing import Any, Dict, List, Optional, Sequence

from . import _native


class CurveResult:
    """A rocking curve (two-beam dynamical theory of a perfect flat crystal).

    The points as arrays (numpy when installed, else lists): `angle_urad`
    (offsets from the Bragg angle) or `energy_ev` (offsets from the energy),
    `reflectivity`, `transmission`. The figures: `peak_reflectivity`,
    `fwhm_urad` / `fwhm_ev`, `integrated_reflectivity_urad` / `_ev`,
    `centre_offset_urad` / `_ev` (None where the curve does not fall to half
    within the range); and every other field of the document (`bragg_angle`,
    `d_spacing`, `asymmetry_factor`, `dispersion`, ...) by its name.
    `as_dict()` is the document of `zyt curve --json`."""

    _ARRAYS = ("angle_urad", "energy_ev", "reflectivity", "transmission")

    def __init__(self, doc: Dict[str, Any], numpy: bool) -> None:
        self._doc = doc
        self._arrays = {}
        for k in self._ARRAYS:
            if k in doc:
                self._arrays[k] = _array(doc[k], numpy)

    def __getattr__(self, name: str) -> Any:
        if name.startswith("_"):
            raise AttributeError(name)
        if name in self._arrays:
            return self._arrays[name]
        if name in self._doc:
            return self._doc[name]
        raise AttributeError(f"'CurveResult' object has no attribute {name!r}")

    def __len__(self) -> int:
        return len(self._doc["reflectivity"])

    def as_dict(self) -> Dict[str, Any]:
        """The document of `zyt curve --json` (and of /api/curve)."""
        import copy
        return copy.deepcopy(self._doc)

    def __repr__(self) -> str:
        d = self._doc
        return (f"CurveResult(code={d['code']!r}, hkl={tuple(d['hkl'])}, geometry={d['geometry']!r}, "
                f"polarisation={d['polarisation']!r}, peak_reflectivity={d['peak_reflectivity']!r}, "
                f"points={len(self)})")


class ReflectionList:
    """Every reflection of a crystal that exists at the energy, down to
    `min_d_spacing` (Angstrom; `max_sin_theta_over_lambda` the same limit):
    `reflections` is a list of dicts (hkl, hkl_text, count of the group,
    d_spacing, bragg_angle, xrh_mod, xid_mod, xiq_mod, forbidden, strongest,
    darwin_width_urad, resolution_dE_over_E, extinction_length_um; the last
    three of the symmetric Bragg case, sigma polarisation). `as_dict()` is
    the document of `zyt reflections --json`."""

    def __init__(self, doc: Dict[str, Any]) -> None:
        self._doc = doc

    def __getattr__(self, name: str) -> Any:
        if name.startswith("_"):
            raise AttributeError(name)
        if name in self._doc:
            return self._doc[name]
        raise AttributeError(f"'ReflectionList' object has no attribute {name!r}")

    def __len__(self) -> int:
        return len(self._doc["reflections"])

    def __iter__(self):
        return iter(self._doc["reflections"])

    def as_dict(self) -> Dict[str, Any]:
        """The document of `zyt reflections --json` (and of /api/reflections)."""
        import copy
        return copy.deepcopy(self._doc)

    def __repr__(self) -> str:
        return (f"ReflectionList(code={self._doc['code']!r}, energy={self._doc['energy']!r}, "
                f"reflections={len(self)})")


def _array(values: List[float], numpy: bool):
    if not numpy:
        return list(values)
    import numpy as np
    return np.asarray(values, dtype=float)


def _finish(out, what: str):
    """Raises for a failed request; warns of a successful one's warnings."""
    import warnings
    from . import ZytError, ZytWarning
    doc, failed, reason, ierr, lines, hkl = out
    if failed == 2:
        raise ZytError(ierr, lines, reason=reason)
    if failed == 1:
        if ierr != 0:
            raise ZytError(ierr, lines, f"reflection ({hkl}): {reason}")
        raise ValueError(f"reflection ({hkl}): {reason}" if hkl else reason)
    # Issued where the user called curve() or reflections().
    for warned in ([lines] if lines else []) + [[w] for w in doc.get("warnings", [])]:
        warnings.warn(ZytWarning(f"{what}: " + "\n".join(warned)), stacklevel=3)
    return doc


def _have_numpy() -> bool:
    try:
        import numpy  # noqa: F401
    except ImportError:
        return False
    return True


def curve(code: Optional[str] = None, hkl=None, *, line: Optional[str] = None,
          wave: Optional[float] = None, energy: Optional[float] = None, rho: float = 0.0,
          lattice: Optional[Sequence[Optional[float]]] = None, symmetry: int = 0,
          poisson: float = 0.0, elem=None, atoms=None, occup=None,
          geometry: str = "bragg", polarisation: str = "sigma",
          thickness: Optional[float] = None, asym: float = 0.0, scan: str = "angle",
          from_: Optional[float] = None, to: Optional[float] = None, points: int = 501,
          dispersion: str = "auto", **extra: Any) -> CurveResult:
    """The rocking curve of one reflection (`zyt curve`).

    Material, reflection and wavelength as for calc() (one reflection).
    geometry      "bragg" (reflection) or "laue" (transmission; needs thickness)
    polarisation  "sigma", "pi" or "unpolarised"
    thickness     plate thickness in micrometres; None: semi-infinite
    asym          asymmetry angle in degrees between the reflecting planes and the
                  surface (Bragg) or its normal (Laue)
    scan          "angle" (offsets in urad from the Bragg angle) or "energy" (in eV)
    from_, to     the first and last offsets (`from` too, as in zyt.curve(**body));
                  none: automatic, the whole curve and its tails
    points        number of points
    dispersion    "auto" (the exact quartic at glancing angles), "first-order" or "exact"
    """
    from . import _from_keyword
    from_ = _from_keyword("curve", extra, from_)
    if isinstance(points, bool) or not isinstance(points, int):
        try:
            points = int(points.__index__())
        except AttributeError:
            raise ValueError(f"points: {points!r} is not an integer") from None
    ext = _native.native()
    with _native.calc_lock, _native.list_lock:
        out = ext.curve(code, hkl, line, wave, energy, float(rho), lattice, int(symmetry),
                        float(poisson), elem, atoms, occup, str(geometry), str(polarisation),
                        thickness, float(asym), str(scan), from_, to, points, str(dispersion))
    return CurveResult(_finish(out, "curve"), _have_numpy())


def reflections(code: Optional[str] = None, *, line: Optional[str] = None,
                wave: Optional[float] = None, energy: Optional[float] = None, rho: float = 0.0,
                lattice: Optional[Sequence[Optional[float]]] = None, symmetry: int = 0,
                poisson: float = 0.0, elem=None, atoms=None, occup=None,
                stol: Optional[float] = None, dmin: Optional[float] = None, sort: str = "d",
                allowed: bool = False) -> ReflectionList:
    """Every reflection of a crystal that exists at the energy (`zyt reflections`).

    Material and wavelength as for calc() (code default Si).
    stol     up to this sin(theta)/lambda, 1/Angstrom (default: all that exist)
    dmin     down to this d-spacing, Angstrom
    sort     "d" (largest first), "angle" or "strength" (largest |xrh| first)
    allowed  leave out the forbidden reflections
    """
    ext = _native.native()
    with _native.calc_lock, _native.list_lock:
        out = ext.reflections(code, line, wave, energy, float(rho), lattice, int(symmetry),
                              float(poisson), elem, atoms, occup, stol, dmin, str(sort),
                              bool(allowed))
    return ReflectionList(_finish(out, "reflections"))
