"""Total X-ray attenuation from attenuation.json: photoabsorption, Rayleigh
and Compton scattering per element (Elam, Ravel and Sieber, as xraydb ships
them), interpolated and weighed as the zyt program does. The table is the
one in the database directory in use, else the shipped one."""

from __future__ import annotations

import bisect
import json
import math
import threading
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

from . import _native

_lock = threading.Lock()
_table: Optional[Dict[str, dict]] = None
_error: Optional[str] = None


def _candidates() -> List[Path]:
    dirs = []
    d = _native.data_dir()
    if d is not None:
        dirs.append(Path(d))
    if _native._installed is not None:
        dirs.append(Path(_native._installed.DATA_DIR))
    dirs.append(_native._BUILD / "share" / "zyt")
    return dirs


def _load() -> Tuple[Optional[Dict[str, dict]], Optional[str]]:
    for d in _candidates():
        path = d / "attenuation.json"
        if not path.is_file():
            continue
        try:
            doc = json.loads(path.read_text(encoding="ascii"))
            if doc.get("format") != "zyt-attenuation 1":
                return None, f"{path}: not an attenuation table of this version (\"format\")"
            return {e["symbol"].lower(): e for e in doc["elements"]}, None
        except (OSError, ValueError, KeyError, TypeError, AttributeError) as e:
            return None, f"{path}: not a readable attenuation table ({e})"
    return None, "attenuation.json not found beside the database files nor among the shipped ones"


def table() -> Tuple[Optional[Dict[str, dict]], Optional[str]]:
    global _table, _error
    with _lock:
        if _table is None and _error is None:
            _table, _error = _load()
        return _table, _error


def cross_section(x: Sequence[float], y: Sequence[float], y2: Sequence[float], kev: float) -> float:
    """cm^2/g at `kev`: the log-log cubic spline, clamped to the table, an
    edge's two points straddled (as xraydb's elam_spline)."""
    n = len(x)
    e = min(max(math.log(kev * 1000), x[0]), x[-1])
    hi = min(bisect.bisect_right(x, e), n - 1)
    lo = max(bisect.bisect_left(x, e) - 1, 0)
    while not x[hi] > x[lo] and hi + 1 < n and lo == 0:
        hi += 1
    while not x[hi] > x[lo] and lo > 0:
        lo -= 1
    d = x[hi] - x[lo]
    if not d > 0:
        return math.exp(y[lo])
    a, b = (x[hi] - e) / d, (e - x[lo]) / d
    return math.exp(a * y[lo] + b * y[hi]
                    + (d * d / 6) * ((a * a - 1) * a * y2[lo] + (b * b - 1) * b * y2[hi]))


def mass_attenuation(parts: Sequence[Tuple[str, float]], kev: float) -> Optional[Tuple[float, float, float]]:
    """(photoabsorption, Rayleigh, Compton) in cm^2/g of a composition given
    as (element, atoms), weighed by mass; None when the table is missing or
    lacks an element."""
    t, _ = table()
    if t is None:
        return None
    photo = coh = incoh = mass = 0.0
    for elem, count in parts:
        e = t.get(elem.lower())
        if e is None:
            return None
        w = count * e["mass"]
        p, s = e["photo"], e["scatter"]
        photo += w * cross_section(p["log_energy"], p["photo"], p["photo_spline"], kev)
        coh += w * cross_section(s["log_energy"], s["coherent"], s["coherent_spline"], kev)
        incoh += w * cross_section(s["log_energy"], s["incoherent"], s["incoherent_spline"], kev)
        mass += w
    if not mass > 0:
        return None
    return photo / mass, coh / mass, incoh / mass
