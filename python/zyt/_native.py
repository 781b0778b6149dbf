"""Finding the two shared libraries and the module's native part.

libzyt.so and libzyt_list.so are looked for in $ZYT_LIB_DIR, else where
make install put them (recorded in _installed.py of an installed module),
else in the build tree next to this package (build/lib). They are loaded
with their symbols global, and then the native part zyt._zyt, which calls
them: from this package's directory when pip or make install built it
there, else from the directory of the libraries (the build tree's build/lib).

The database files are looked for by the libraries themselves: beside the
running program (for Python that is the interpreter's directory), then in
the directory named by the environment variable ZYT. Before the first call
this module sets ZYT to $ZYT_DATA_DIR when that is given, or, when ZYT is
unset, to the installed share/zyt, else to the build tree's build/share/zyt,
where the build copies the data. Each library takes its directory once, at
its first call in the process: setting ZYT_DATA_DIR or ZYT after that
changes nothing until the process starts again.
"""

from __future__ import annotations

import ctypes
import importlib.machinery
import importlib.util
import os
import sys
import threading
from pathlib import Path
from typing import Optional

try:  # written by make install; absent in the source tree and from pip
    from . import _installed  # type: ignore[attr-defined]
except ImportError:
    _installed = None

_HERE = Path(__file__).resolve().parent
_ROOT = _HERE.parent.parent
_BUILD = _ROOT / "build"
# Relative directories in the environment mean relative to where the program
# started, even if it changes directory before the first call.
_START_DIR = Path.cwd()

# The libraries are not re-entrant: one call at a time per library. The
# calculation lock is re-entrant because an operation of several calls (a
# scan continues each point from the one before; a calc computes the
# material, then its reflections) holds it around all of them. The native
# part releases the GIL only while a library computes, with its lock held.
calc_lock = threading.RLock()
list_lock = threading.Lock()

_native = None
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


def _extension_path(libs: Path) -> Optional[Path]:
    for where in (_HERE, libs):
        for suffix in importlib.machinery.EXTENSION_SUFFIXES:
            path = where / ("_zyt" + suffix)
            if path.is_file():
                return path
    return None


def native():
    """The native part, loaded (with the two libraries) at the first call."""
    global _native
    if _native is not None:
        return _native
    with _load_lock:
        if _native is not None:
            return _native
        _point_at_data()
        libs = lib_dir()
        for name in ("libzyt.so", "libzyt_list.so"):
            path = libs / name
            if not path.is_file():
                raise OSError(f"{name} not found in {libs}; build it (make build), "
                              "install it (make install) or set ZYT_LIB_DIR to the "
                              "directory that holds it")
            # Global, so that the native part's calls of ZYT and ZYT_LIST bind to them.
            ctypes.CDLL(str(path), mode=ctypes.RTLD_GLOBAL)
        path = _extension_path(libs)
        if path is None:
            raise ImportError(f"the native part of zyt (_zyt) is not built: not in {_HERE} "
                              f"nor in {libs}; build it (make build) or install the module "
                              "(pip install ./python, make install)")
        module_spec = importlib.util.spec_from_file_location("zyt._zyt", path)
        module = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(module)
        sys.modules["zyt._zyt"] = module
        _native = module
        return module
