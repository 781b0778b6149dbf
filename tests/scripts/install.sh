#!/usr/bin/env bash
# make install into a temporary prefix, as C, CMake and Python users meet it:
# the files and their places, versioned libraries that export one symbol
# each, cli/examples/si400.c built against the prefix through pkg-config and
# through find_package(zyt), printing the numbers of the build's own copy;
# the installed Python module finding the prefix by itself; a staged
# (DESTDIR) install recording the final prefix.
# Arguments: source directory, build directory.
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
. "$SRC/tests/scripts/common/skip.bash"
: "${ZYT_VERSION:?}" "${ZYT_INSTALL_LIBDIR:?}"
CMAKE=${ZYT_CMAKE:-cmake}
CC=${ZYT_CC:-cc}
PY=${ZYT_PYTHON:-python3}
# The sanitizer build's libraries need the sanitizer runtime in the programs.
SAN=${ZYT_SANITIZE_FLAGS:-}
command -v pkg-config >/dev/null || skip "no pkg-config (apt-get install pkg-config)"

FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
P=$WORK/prefix
LIB=$P/$ZYT_INSTALL_LIBDIR
mkdir elsewhere

"$CMAKE" --install "$BUILD" --prefix "$P" >install.log 2>&1 || { cat install.log; fail "cmake --install"; exit 1; }

for f in include/zyt.h share/zyt/coord.zyt share/zyt/atom.zyt share/zyt/wave.zyt \
         share/zyt/group.zyt share/zyt/attenuation.json "$ZYT_INSTALL_LIBDIR/pkgconfig/zyt.pc" \
         "$ZYT_INSTALL_LIBDIR/cmake/zyt/zytConfig.cmake" \
         "$ZYT_INSTALL_LIBDIR/cmake/zyt/zytConfigVersion.cmake"; do
  [ -f "$P/$f" ] || fail "install lacks $f"
done
major=${ZYT_VERSION%%.*}
for lib in libzyt libzyt_list; do
  [ -f "$LIB/$lib.so.$ZYT_VERSION" ] && [ ! -L "$LIB/$lib.so.$ZYT_VERSION" ] || fail "no $lib.so.$ZYT_VERSION"
  [ "$(readlink "$LIB/$lib.so.$major")" = "$lib.so.$ZYT_VERSION" ] || fail "$lib.so.$major is not a link to $lib.so.$ZYT_VERSION"
  [ "$(readlink "$LIB/$lib.so")" = "$lib.so.$major" ] || fail "$lib.so is not a link to $lib.so.$major"
  soname=$(readelf -d "$LIB/$lib.so.$ZYT_VERSION" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "$lib.so.$major" ] || fail "$lib SONAME '$soname', expected $lib.so.$major"
done
[ "$(nm -D --defined-only "$LIB/libzyt.so.$ZYT_VERSION" | awk '{print $NF}')" = ZYT ] || fail "installed libzyt exports more than ZYT"
[ "$(nm -D --defined-only "$LIB/libzyt_list.so.$ZYT_VERSION" | awk '{print $NF}')" = ZYT_LIST ] || fail "installed libzyt_list exports more than ZYT_LIST"
grep -q "^#define ZYT_VERSION_STRING \"$ZYT_VERSION\"$" "$P/include/zyt.h" || fail "zyt.h does not say version $ZYT_VERSION"

if [ -x "$BUILD/bin/zyt" ]; then
  [ "$("$BUILD/bin/zyt" --version)" = "zyt $ZYT_VERSION" ] || fail "zyt --version: $("$BUILD/bin/zyt" --version 2>&1)"
  [ "$("$P/bin/zyt" --version)" = "zyt $ZYT_VERSION" ] || fail "installed zyt --version: $("$P/bin/zyt" --version 2>&1)"
  [ -f "$P/share/zyt/nginx/zyt.conf" ] || fail "install lacks share/zyt/nginx/zyt.conf beside the program"
  "$BUILD/bin/zyt" calc --json | grep -q "\"version\": \"$ZYT_VERSION\"" || fail "zyt calc --json has no version"
fi

# The Si 400 numbers, as the build's own C host prints them.
"$BUILD/examples/zyt_example_c" >expected.txt 2>&1 || fail "zyt_example_c: $(cat expected.txt)"
grep -q '^xr0 -' expected.txt || fail "zyt_example_c printed no xr0"
# run_host NAME EXE: the program runs from elsewhere on the installed
# libraries and data, and prints the build's numbers.
run_host() {
  (cd elsewhere && LD_LIBRARY_PATH="$LIB" ZYT="$P/share/zyt/" "$2" >"../$1.out" 2>"../$1.err") ||
    { fail "$1: $(cat "$1.err")"; return; }
  cmp -s "$1.out" expected.txt || fail "$1 prints other numbers: $(diff "$1.out" expected.txt)"
}

# pkg-config
export PKG_CONFIG_PATH=$LIB/pkgconfig
[ "$(pkg-config --modversion zyt)" = "$ZYT_VERSION" ] || fail "pkg-config --modversion zyt: $(pkg-config --modversion zyt 2>&1)"
[ "$(pkg-config --variable=datadir zyt)/coord.zyt" -ef "$P/share/zyt/coord.zyt" ] || fail "pkg-config datadir"
flags=$(pkg-config --cflags --libs zyt) || fail "pkg-config --cflags --libs zyt"
# shellcheck disable=SC2086
"$CC" $SAN "$SRC/cli/examples/si400.c" -o si400_pc $flags >cc.log 2>&1 || fail "cc with pkg-config: $(cat cc.log)"
run_host si400_pc "$WORK/si400_pc"

# find_package(zyt)
mkdir user
cat >user/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(si400_user C)
find_package(zyt $ZYT_VERSION REQUIRED)
if(NOT TARGET zyt::zyt_list OR NOT EXISTS "\${zyt_DATA_DIR}/coord.zyt")
  message(FATAL_ERROR "zyt::zyt_list or zyt_DATA_DIR missing")
endif()
add_executable(si400 "$SRC/cli/examples/si400.c")
target_link_libraries(si400 PRIVATE zyt::zyt)
CMAKE
if "$CMAKE" -S user -B user-build -DCMAKE_PREFIX_PATH="$P" -DCMAKE_C_COMPILER="$CC" \
     -DCMAKE_C_FLAGS="$SAN" -DCMAKE_EXE_LINKER_FLAGS="$SAN" >cmake.log 2>&1 &&
   "$CMAKE" --build user-build >>cmake.log 2>&1; then
  run_host si400_cmake "$WORK/user-build/si400"
else
  fail "find_package(zyt) project: $(tail -30 cmake.log)"
fi
# A version of another major is not taken.
sed -i "s/find_package(zyt $ZYT_VERSION REQUIRED)/find_package(zyt $((major + 1)) REQUIRED)/" user/CMakeLists.txt
"$CMAKE" -S user -B user-build2 -DCMAKE_PREFIX_PATH="$P" >cmake2.log 2>&1 && fail "find_package(zyt $((major + 1))) accepted $ZYT_VERSION"

# The installed Python module finds the prefix by itself (not with the
# sanitizer-built libraries, which Python cannot load).
if [ -z "$SAN" ]; then
  : "${ZYT_INSTALL_PYTHONDIR:?}"
  (cd elsewhere && env -u ZYT -u ZYT_LIB_DIR -u ZYT_DATA_DIR PYTHONPATH="$P/$ZYT_INSTALL_PYTHONDIR" \
     "$PY" -c 'import os, struct, sys, zyt
r = zyt.calc()
assert os.path.dirname(sys.modules["zyt._zyt"].__file__) == os.path.dirname(zyt.__file__)
print(zyt.__file__); print(zyt.lib_dir()); print(zyt.data_dir()); print(zyt.__version__)
print("xr0 %.9g" % struct.unpack("f", struct.pack("f", r.xr0))[0])' >../py.out 2>../py.err) || fail "installed module: $(cat py.err)"
  mapfile -t got <py.out
  [ "${got[0]:-}" = "$P/$ZYT_INSTALL_PYTHONDIR/zyt/__init__.py" ] || fail "imported ${got[0]:-nothing}"
  [ "${got[1]:-}" = "$LIB" ] || fail "module's lib_dir ${got[1]:-}"
  [ "${got[2]:-}" = "$P/share/zyt" ] || fail "module's data_dir ${got[2]:-}"
  [ "${got[3]:-}" = "$ZYT_VERSION" ] || fail "module's __version__ ${got[3]:-}"
  grep -qx "${got[4]:-none}" expected.txt || fail "module's ${got[4]:-}, not as the C host"
  [ -f "$P/$ZYT_INSTALL_PYTHONDIR/zyt/py.typed" ] || fail "no py.typed"
fi

# A staged install (DESTDIR) records the final prefix, not the staging tree.
DESTDIR="$WORK/stage" "$CMAKE" --install "$BUILD" --prefix /opt/zyt >stage.log 2>&1 || fail "DESTDIR install: $(cat stage.log)"
if [ -n "${ZYT_INSTALL_PYTHONDIR:-}" ]; then
  grep -q '^LIB_DIR = "/opt/zyt/'"$ZYT_INSTALL_LIBDIR"'"$' "$WORK/stage/opt/zyt/$ZYT_INSTALL_PYTHONDIR/zyt/_installed.py" ||
    fail "staged module records: $(cat "$WORK/stage/opt/zyt/$ZYT_INSTALL_PYTHONDIR/zyt/_installed.py" 2>&1)"
fi
[ -f "$WORK/stage/opt/zyt/$ZYT_INSTALL_LIBDIR/libzyt.so.$ZYT_VERSION" ] || fail "staged install lacks libzyt"

if [ $FAILS -ne 0 ]; then
  echo "$FAILS check(s) failed"
  exit 1
fi
echo "install: all checks passed"
