"""Finding and calling the two shared libraries through ctypes.

libzyt.so and libzyt_list.so are looked for in $ZYT_LIB_DIR, else where
make install put them (recorded in _installed.py of an installed module),
else in the build tree next to this package (build/lib). The database files
are looked for by the libraries themselves: beside the running program (for
Python that is the interpreter's directory), then in the directory named by
the environment variable ZYT. Before the first call this module sets ZYT to
$ZYT_DATA_DIR when that is given, or, when ZYT is unset, to the installed
share/zyt, else to the build tree's build/share/zyt, where the build copies
the data. Each library takes its directory once, at its first call in the
process: setting ZYT_DATA_DIR or ZYT after that changes nothing until the
process starts again.
"""

from __future__ import annotations

import ctypes
import os
import re
import threading
from pathlib import Path
from typing import Optional

try:  # written by make install; absent in the source tree and from pip
    from . import _installed  # type: ignore[attr-defined]
except ImportError:
    _installed = None

_ROOT = Path(__file__).resolve().parent.parent.parent
_BUILD = _ROOT / "build"
# Relative directories in the environment mean relative to where the program
# started, even if it changes directory before the first call.
_START_DIR = Path.cwd()

# The fixed text lengths of the C API, ZYT_<name> in zyt.h. A module installed
# without the header uses these; a test keeps them equal to the header's.
KNOWN_LENGTHS = {"LINE_LEN": 6, "CODE_LEN": 20, "ELEM_LEN": 4, "MAX_COMP": 10,
                 "MSG_LINES": 20, "MSG_LEN": 80, "NAME_LEN": 32}


def header_lengths(path):
    """The ZYT_<name> lengths a zyt.h defines, by name without the prefix."""
    text = Path(path).read_text(encoding="latin-1")
    return {m.group(1): int(m.group(2))
            for m in re.finditer(r"^#define ZYT_(\w+)\s+(\d+)\b", text, re.M)}


def _header():
    """The zyt.h of the libraries in use: beside them, in the include directory
    of their prefix, or in the source tree of this module."""
    libs = lib_dir()
    for path in (libs / "zyt.h", libs.parent / "include" / "zyt.h", _ROOT / "include" / "zyt.h"):
        if path.is_file():
            return path
    return None


def _api_lengths():
    lengths = dict(KNOWN_LENGTHS)
    header = _header()
    if header is not None:
        found = header_lengths(header)
        lengths.update({k: found[k] for k in KNOWN_LENGTHS if k in found})
    return lengths

# The libraries are not re-entrant: one call at a time per library. The
# calculation lock is re-entrant because an operation of several calls (a
# scan continues each point from the one before; a calc computes the
# material, then its reflections) holds it around all of them.
calc_lock = threading.RLock()
list_lock = threading.Lock()

_libs = {}
_load_lock = threading.Lock()


# A child forked while another thread holds a lock would inherit it held
# forever. Take every lock (always in this order) before the fork and release
# them on both sides after it, so the child starts with the libraries idle.
def _before_fork():
    calc_lock.acquire()
    list_lock.acquire()
    _load_lock.acquire()


def _after_fork():
    _load_lock.release()
    list_lock.release()
    calc_lock.release()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(before=_before_fork, after_in_parent=_after_fork,
                        after_in_child=_after_fork)


def lib_dir() -> Path:
    """The directory the shared libraries are loaded from."""
    env = os.environ.get("ZYT_LIB_DIR")
    if env:
        return _START_DIR / env
    if _installed is not None:
        return Path(_installed.LIB_DIR)
    return _BUILD / "lib"


_LENGTHS = _api_lengths()
LINE_LEN = _LENGTHS["LINE_LEN"]
CODE_LEN = _LENGTHS["CODE_LEN"]
ELEM_LEN = _LENGTHS["ELEM_LEN"]
MAX_COMP = _LENGTHS["MAX_COMP"]
MSG_LINES = _LENGTHS["MSG_LINES"]
MSG_LEN = _LENGTHS["MSG_LEN"]
NAME_LEN = _LENGTHS["NAME_LEN"]  # the widest names the lister takes


def data_dir() -> Optional[Path]:
    """The directory the libraries will read the database files from, if known."""
    for name in ("ZYT_DATA_DIR", "ZYT"):
        env = os.environ.get(name, "").strip()
        if env:
            return _START_DIR / env
    if _installed is not None:
        return Path(_installed.DATA_DIR)
    build = _BUILD / "share" / "zyt"
    if (build / "coord.zyt").is_file():
        return build
    return None


def _point_at_data():
    explicit = os.environ.get("ZYT_DATA_DIR", "").strip()
    if explicit:
        os.environ["ZYT"] = os.path.join(str(_START_DIR / explicit), "")
    elif not os.environ.get("ZYT", "").strip():
        d = data_dir()
        if d is not None:
            os.environ["ZYT"] = os.path.join(str(d), "")


def _load(name):
    with _load_lock:
        lib = _libs.get(name)
        if lib is not None:
            return lib
        _point_at_data()
        path = lib_dir() / name
        if not path.is_file():
            raise OSError(f"{name} not found in {path.parent}; build it (make build), "
                          "install it (make install) or set ZYT_LIB_DIR to the "
                          "directory that holds it")
        lib = ctypes.CDLL(str(path))
        _declare(lib, name)
        _libs[name] = lib
        return lib


def _declare(lib, name):
    fp = ctypes.POINTER(ctypes.c_float)
    ip = ctypes.POINTER(ctypes.c_int)
    cp = ctypes.c_char_p
    i = ctypes.c_int
    if name == "libzyt.so":
        lib.ZYT.restype = None
        lib.ZYT.argtypes = [fp, cp, i, cp, i, fp, fp, ip, ip, ip, ip, ip, ip, fp, fp, fp,
                            fp, fp, fp, fp, fp, fp, ip, cp, i, ip, fp, fp, fp, cp, i, cp, i, ip]
    else:
        lib.ZYT_LIST.restype = None
        lib.ZYT_LIST.argtypes = [cp, i, ip, ip, ip, cp, i, ip, ip, ip]


def text_buffer(value, length, what):
    """A blank-padded fixed text of the library, from a Python string."""
    raw = (value or "").encode("latin-1")
    if len(raw) > length:
        raise ValueError(f"{what} {value!r} is longer than {length} characters")
    if any(b < 32 or b == 127 for b in raw):
        raise ValueError(f"{what} {value!r} holds a control character")
    return ctypes.create_string_buffer(raw.ljust(length), length)


def get_text(raw):
    """A fixed text without trailing blanks; a leading NUL reads as blank."""
    if not raw or raw[:1] == b"\0":
        return ""
    return raw.rstrip(b" \0").decode("latin-1")


def message_block(raw, count=MSG_LINES, length=MSG_LEN):
    """Message lines: trailing blanks cut, inner blank lines kept, trailing
    blank lines dropped."""
    lines = [raw[k * length:(k + 1) * length].rstrip(b" \0").decode("latin-1")
             for k in range(count)]
    while lines and not lines[-1]:
        lines.pop()
    return lines


class Call:
    """Every argument of ZYT as the library takes it, so that what one request
    returns can be passed back unchanged into the next (modes 3 to 5)."""

    def __init__(self):
        self.wave = ctypes.c_float(0)
        self.line = text_buffer("", LINE_LEN, "line")
        self.code = text_buffer("", CODE_LEN, "code")
        self.rho = ctypes.c_float(0)
        self.lattice = (ctypes.c_float * 6)()
        self.hkl = []
        self.symmetry = ctypes.c_int(0)
        self.mode = ctypes.c_int(0)
        self.xr0 = ctypes.c_float(0)
        self.xi0 = ctypes.c_float(0)
        self.ncomp = ctypes.c_int(0)
        self.elem = ctypes.create_string_buffer(b" " * (ELEM_LEN * MAX_COMP), ELEM_LEN * MAX_COMP)
        self.atoms = (ctypes.c_int * MAX_COMP)()
        self.occup = (ctypes.c_float * MAX_COMP)()
        self.poisson = ctypes.c_float(0)
        self.edge_e = ctypes.c_float(0)
        self.edge_elem = text_buffer("", ELEM_LEN, "edge element")
        self.msg = ctypes.create_string_buffer(b" " * (MSG_LEN * MSG_LINES), MSG_LEN * MSG_LINES)
        self.ierr = ctypes.c_int(0)
        self.reflex = []  # per reflection: (qb, xrh, xid, xiq, xrh_phase, xid_phase, xiq_phase)

    def copy(self):
        c = Call()
        for name in ("wave", "rho", "symmetry", "mode", "xr0", "xi0", "ncomp", "poisson",
                     "edge_e", "ierr"):
            getattr(c, name).value = getattr(self, name).value
        for name in ("line", "code", "elem", "edge_elem", "msg"):
            ctypes.memmove(getattr(c, name), getattr(self, name), len(getattr(self, name).raw))
        for name in ("lattice", "atoms", "occup"):
            getattr(c, name)[:] = getattr(self, name)[:]
        c.hkl = list(self.hkl)
        c.reflex = list(self.reflex)
        return c

    def elem_name(self, i):
        return get_text(self.elem.raw[i * ELEM_LEN:(i + 1) * ELEM_LEN])

    def messages(self):
        return message_block(self.msg.raw)

    def invoke(self):
        lib = _load("libzyt.so")
        n = len(self.hkl)
        cap = max(n, 1)
        ih = (ctypes.c_int * cap)(*[m[0] for m in self.hkl])
        ik = (ctypes.c_int * cap)(*[m[1] for m in self.hkl])
        il = (ctypes.c_int * cap)(*[m[2] for m in self.hkl])
        out = [(ctypes.c_float * cap)() for _ in range(7)]
        nref = ctypes.c_int(n)
        with calc_lock:
            lib.ZYT(self.wave, self.line, LINE_LEN, self.code, CODE_LEN, self.rho, self.lattice,
                    nref, ih, ik, il, self.symmetry, self.mode, out[0], self.xr0, self.xi0,
                    out[1], out[2], out[3], out[4], out[5], out[6], self.ncomp, self.elem,
                    ELEM_LEN, self.atoms, self.occup, self.poisson, self.edge_e, self.edge_elem,
                    ELEM_LEN, self.msg, MSG_LEN, self.ierr)
        self.reflex = [tuple(a[j] for a in out) for j in range(n)]


def list_raw(db_file, xkey, fkey, ckey):
    """ZYT_LIST with a buffer that grows until every name fits.
    Returns (ierr, names, the lister's message lines on a failure)."""
    lib = _load("libzyt_list.so")
    raw = db_file.encode("latin-1")
    buf_file = ctypes.create_string_buffer(raw, max(len(raw), 1))
    capacity = 256
    while True:
        names = ctypes.create_string_buffer(b" " * (capacity * NAME_LEN), capacity * NAME_LEN)
        keys = [ctypes.c_int(k) for k in (xkey, fkey, ckey)]
        max_names = ctypes.c_int(capacity)
        count = ctypes.c_int(0)
        ierr = ctypes.c_int(0)
        with list_lock:
            lib.ZYT_LIST(buf_file, len(raw), keys[0], keys[1], keys[2], names, NAME_LEN,
                         max_names, count, ierr)
            # Another thread's next listing rewrites or removes the file.
            messages = _list_error_messages() if ierr.value != 0 else []
        # Error 10: more names than room; the count then only says "more".
        if ierr.value == 10 and count.value > capacity and capacity < (1 << 20):
            capacity *= 4
            continue
        if ierr.value != 0:
            return ierr.value, [], messages
        data = names.raw
        return 0, [get_text(data[k * NAME_LEN:(k + 1) * NAME_LEN])
                   for k in range(min(count.value, capacity))], []


def _list_error_messages():
    """The lister's messages, from its error file in the current directory."""
    try:
        with open("Zyt_list.err", "rb") as f:
            text = f.read()
    except OSError:
        return []
    lines = [l.rstrip(b"\r").rstrip(b" ").decode("latin-1") for l in text.split(b"\n")
             if not l.startswith(b"==> ")]
    while lines and not lines[-1]:
        lines.pop()
    return lines
