#!/usr/bin/env bash
# Installs what zyt needs that this machine lacks, from tools/packages.txt.
#
#   tools/install-deps.sh [--dry-run] run|test|ci
#
# run: the libraries and the program; test: also every test (and the web
# test's npm packages in tests/web); ci: also CI's extra checks. Returns at
# once when everything is there; otherwise runs apt-get update and installs
# only what is missing, as root or through sudo. --dry-run names what is
# missing and installs nothing (exit 0 either way).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
list=$here/packages.txt

dry=0
group=
for arg in "$@"; do
  case $arg in
    --dry-run) dry=1 ;;
    run|test|ci) group=$arg ;;
    *) echo "usage: tools/install-deps.sh [--dry-run] run|test|ci" >&2; exit 2 ;;
  esac
done
[ -n "$group" ] || { echo "usage: tools/install-deps.sh [--dry-run] run|test|ci" >&2; exit 2; }

case $group in
  run) wanted=" run " ;;
  test) wanted=" run test " ;;
  ci) wanted=" run test ci " ;;
esac

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

missing_packages() {
  local g pkg cmd
  while read -r g pkg cmd _; do
    case $g in ''|'#'*) continue ;; esac
    case $wanted in *" $g "*) ;; *) continue ;; esac
    installed "$pkg" && continue
    [ -n "$cmd" ] && command -v "$cmd" >/dev/null 2>&1 && continue
    echo "$pkg"
  done <"$list"
}

[ -r "$list" ] || { echo "install-deps: cannot read $list" >&2; exit 1; }
mapfile -t missing < <(missing_packages)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$dry" = 1 ]; then
    echo "install-deps: would install: ${missing[*]}"
  else
    if [ "$(id -u)" = 0 ]; then
      as_root=()
    elif command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      echo "install-deps: these packages are missing: ${missing[*]}" >&2
      echo "install-deps: installing them needs root, and sudo is not there;" >&2
      echo "install-deps: as root run: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    echo "install-deps: installing ${missing[*]}"
    # nginx is for the tests, which run their own: its postinst would start
    # a system server on port 80. policy-rc.d, which invoke-rc.d and
    # deb-systemd-invoke ask, says no for this install, unless the machine
    # has a policy of its own.
    policy=/usr/sbin/policy-rc.d
    case " ${missing[*]} " in
      *" nginx "*)
        if [ ! -e "$policy" ] &&
           "${as_root[@]}" sh -c "printf '#!/bin/sh\\nexit 101\\n' >$policy && chmod 755 $policy"; then
          trap '"${as_root[@]}" rm -f "$policy"' EXIT
        fi ;;
    esac
    if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
       ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
           apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"; then
      echo "install-deps: could not install ${missing[*]}" >&2
      exit 1
    fi
    mapfile -t still < <(missing_packages)
    if [ ${#still[@]} -gt 0 ]; then
      echo "install-deps: still missing after apt-get install: ${still[*]}" >&2
      exit 1
    fi
  fi
fi

# The web form's end-to-end test drives the Chromium installed above through
# playwright-core, which must not download a browser of its own.
if [ "$group" != run ] && [ ! -d "$root/tests/web/node_modules" ]; then
  if [ "$dry" = 1 ]; then
    echo "install-deps: would run npm ci in tests/web"
  else
    echo "install-deps: npm ci in tests/web"
    (cd "$root/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
  fi
fi
