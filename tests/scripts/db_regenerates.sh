#!/bin/bash
# The shipped coord.zyt, wave.zyt and group.zyt are exactly what their
# generators write.  Skipped (exit 0) where the generators' packages are not
# installed.  Args: source dir, build dir.
set -eu
src=$1
py=/usr/bin/python3
if ! "$py" -c 'import gemmi, xraylib, xraydb' 2>/dev/null; then
    echo "SKIP: python3-gemmi, python3-xraylib or python3-xraydb not installed"
    exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
for gen in coord wave group; do
    PYTHONDONTWRITEBYTECODE=1 "$py" "$src/tools/make_$gen.py" "$tmp"
    if cmp -s "$tmp/$gen.zyt" "$src/data/$gen.zyt"; then
        echo "ok: data/$gen.zyt"
    else
        echo "FAIL: data/$gen.zyt differs from the output of tools/make_$gen.py"
        diff "$src/data/$gen.zyt" "$tmp/$gen.zyt" | head -20 || true
        status=1
    fi
done
exit $status
