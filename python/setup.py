"""Builds the native part zyt._zyt from the host library's sources, which
lie beside this directory in the zyt source tree (../host, ../include).
The libraries themselves are not linked: the package loads them at run
time from ZYT_LIB_DIR (or where make install put them)."""

import os
from glob import glob

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HOST = os.path.join(ROOT, "host")
if not os.path.isfile(os.path.join(HOST, "calc_request.cpp")):
    raise SystemExit(f"zyt: the host library's sources are not in {HOST}: "
                     "install from the zyt source tree (pip install ./python)")

# At most four compilers at once (NPY_NUM_BUILD_JOBS says otherwise).
ParallelCompile("NPY_NUM_BUILD_JOBS", default=4).install()


def relative(paths):
    return sorted(os.path.relpath(p, HERE) for p in paths)


native = Pybind11Extension(
    "zyt._zyt",
    sources=relative(glob(os.path.join(HERE, "src", "*.cpp")) + glob(os.path.join(HOST, "*.cpp"))),
    include_dirs=[HOST, os.path.join(ROOT, "include")],
    cxx_std=20,
    extra_compile_args=["-O2"],
)

setup(ext_modules=[native])
