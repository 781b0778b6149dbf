#!/usr/bin/env bash
# Builds the 32-bit Windows DLLs, checks their export tables and runs the
# request runner under Wine against the results of the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
dpkg --print-foreign-architectures | grep -qx i386 || need_arch=1
for p in g++-mingw-w64-i686 wine wine32; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  [ "${need_arch:-0}" = 1 ] && dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

make windows JOBS="$(nproc 2>/dev/null || echo 2)"

exports() { i686-w64-mingw32-objdump -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/{f=1;next} f&&/^\t\[/{print $NF;next} {f=0}'; }
check_exports() {
  local got
  got=$(exports "$1")
  if [ "$got" != "$2" ]; then
    echo "exports of $1: got '$got', expected '$2'"
    exit 1
  fi
  echo "$1 exports $got"
}
check_exports build-win32/zyt.dll _ZYT@136
check_exports build-win32/zyt_list.dll _ZYT_LIST@40

# Nothing but system DLLs.
for dll in build-win32/zyt.dll build-win32/zyt_list.dll; do
  deps=$(i686-w64-mingw32-objdump -p "$dll" | awk '/DLL Name:/{print tolower($3)}' | sort -u | tr '\n' ' ')
  for d in $deps; do
    case "$d" in kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|api-ms-win-*) ;; *) echo "$dll needs $d"; exit 1;; esac
  done
done

[ -f build/requests_expected.txt ] || build/requests/zyt_requests build/lib --write build/requests_expected.txt
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$PWD/build-win32/wineprefix}"
cd build-win32
timeout 600 wine ./zyt_requests.exe . --check ../build/requests_expected.txt

# A same-size rewrite in place with its last-write time set back, as copy
# tools do, shows in the file identity (the change time): run beside
# database files of its own, dated an hour back so that they have settled.
rm -rf rewrite && mkdir rewrite
cp zyt_requests.exe zyt.dll zyt_list.dll rewrite/
cp ../data/*.zyt rewrite/
touch -d '1 hour ago' rewrite/*.zyt
timeout 600 wine rewrite/zyt_requests.exe rewrite --rewrite
rm -rf rewrite
