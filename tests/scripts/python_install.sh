#!/usr/bin/env bash
# pip installs the Python module (python/pyproject.toml) into a target
# directory, building its native part from the host library's sources;
# zyt.calc() then runs from outside the tree on the build's libraries and
# data, found through ZYT_LIB_DIR and ZYT_DATA_DIR.
# Not in the sanitizer build: Python cannot load sanitizer-built libraries.
# Arguments: source directory, build directory.
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
. "$SRC/tests/scripts/common/skip.bash"
PY=${ZYT_PYTHON:-python3}
"$PY" -m pip --version >/dev/null 2>&1 || skip "no pip for $PY (apt-get install python3-pip)"
"$PY" -c "import setuptools" 2>/dev/null || skip "no setuptools for $PY (apt-get install python3-setuptools)"
"$PY" -c "import pybind11" 2>/dev/null || skip "no pybind11 for $PY (apt-get install python3-pybind11)"

FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# From a copy of what it is built from (building writes build/ and
# *.egg-info beside it): the package and the host library's sources.
mkdir src
cp -r "$SRC/python" "$SRC/host" "$SRC/include" src/
rm -rf src/python/build src/python/*.egg-info
find src -name __pycache__ -prune -exec rm -rf {} +
# No index (PyPI is not reached) and no build isolation (it would download
# setuptools): the installed setuptools builds it.
if ! "$PY" -m pip install --no-index --no-build-isolation --no-deps --root-user-action=ignore \
      --disable-pip-version-check --target site ./src/python >pip.log 2>&1; then
  cat pip.log
  echo "FAIL: pip install"
  exit 1
fi
[ -f site/zyt/py.typed ] || fail "pip left out py.typed"
[ -e site/zyt/_installed.py ] && fail "pip installed a record of a make install"
ls site/zyt/_zyt.*.so >/dev/null 2>&1 || fail "pip built no native part"
ls site/zyt-*.dist-info >/dev/null 2>&1 || fail "no dist-info"

mkdir elsewhere
cat >check.py <<'PY'
import os, struct, sys
import zyt
from importlib.metadata import version
here = os.path.dirname(os.path.abspath(zyt.__file__))
assert here == os.path.join(sys.argv[1], "zyt"), here
assert version("zyt") == zyt.__version__ == sys.argv[2], (version("zyt"), zyt.__version__)
r = zyt.calc()
assert r.code == "Si" and r.xr0 < 0 and r.reflections[0].hkl == (4, 0, 0), r
assert r.as_dict()["version"] == zyt.__version__
assert os.path.dirname(sys.modules["zyt._zyt"].__file__) == here
# The host's own data beside the database files: the alias table and the attenuation table.
assert zyt.calc("kapton").notes == ["kapton \u2192 Kapton"]
assert 0.99 < zyt.filter([("Be", 25)], energy=8).transmission < 1
# As the C host prints it: the float itself.
print("xr0 %.9g" % struct.unpack("f", struct.pack("f", r.xr0))[0])
PY
: "${ZYT_VERSION:?}"
(cd elsewhere && env -u ZYT -u PYTHONPATH PYTHONPATH="$WORK/site" ZYT_LIB_DIR="$BUILD/lib" \
   ZYT_DATA_DIR="$BUILD/share/zyt" "$PY" ../check.py "$WORK/site" "$ZYT_VERSION" >../calc.out 2>../calc.err) ||
  fail "zyt.calc() of the pip-installed module: $(cat calc.err)"
"$BUILD/examples/zyt_example_c" >expected.txt 2>&1 || fail "zyt_example_c: $(cat expected.txt)"
grep -qxF "$(cat calc.out)" expected.txt || fail "pip-installed module gives $(cat calc.out), the C host $(grep xr0 expected.txt)"

# Without ZYT_LIB_DIR a pip-installed module has nothing to go by: it says so.
(cd elsewhere && env -u ZYT -u ZYT_LIB_DIR -u ZYT_DATA_DIR PYTHONPATH="$WORK/site" \
   "$PY" -c "import zyt; zyt.calc()" >../nolib.out 2>../nolib.err) && fail "calc() without libraries succeeded"
grep -q "ZYT_LIB_DIR" nolib.err || fail "no clear error without libraries: $(tail -3 nolib.err)"

if [ $FAILS -ne 0 ]; then
  echo "$FAILS check(s) failed"
  exit 1
fi
echo "python_install: all checks passed"
