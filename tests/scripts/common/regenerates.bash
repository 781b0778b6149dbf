# Sourced by the scripts that check a shipped data file against the output
# of its generator in tools/. Expects $src, the source directory.

. "$src/tests/scripts/common/skip.bash"
py=${ZYT_PYTHON:-python3}

# needs_python MODULES WHAT: ends the test as skipped unless the build's
# Python imports MODULES ("a, b"); WHAT names their packages. Then makes
# $tmp, the generators' output directory, removed at exit.
needs_python() {
    if ! command -v "$py" >/dev/null || ! "$py" -c "import $1" 2>/dev/null; then
        skip "$2 not installed"
    fi
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
}

# regenerates NAME [FILE]: tools/make_NAME.py writes data/FILE (default
# NAME.zyt) again, byte for byte; returns 1 where it does not. A generator
# that fails ends the test.
regenerates() {
    local file=${2:-$1.zyt}
    PYTHONDONTWRITEBYTECODE=1 "$py" "$src/tools/make_$1.py" "$tmp" || exit
    if cmp -s "$tmp/$file" "$src/data/$file"; then
        echo "ok: data/$file"
    else
        echo "FAIL: data/$file differs from the output of tools/make_$1.py"
        diff "$src/data/$file" "$tmp/$file" | head -c 2000 || true
        return 1
    fi
}
