#!/usr/bin/env bash
# Each shared library exports exactly one symbol.
set -euo pipefail
build=$2
check() {
  local got
  got=$(nm -D --defined-only "$build/lib/$1" | awk '{print $NF}' | sort | tr '\n' ' ')
  if [ "$got" != "$2 " ]; then
    echo "$1 exports: $got (expected $2)"
    exit 1
  fi
  echo "$1 exports $2"
}
check libzyt.so ZYT
check libzyt_list.so ZYT_LIST
