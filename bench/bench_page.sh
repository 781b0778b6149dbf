#!/usr/bin/env bash
# The page's rocking-curve drawing time (bench/bench_page.mjs) against a
# `zyt serve --port 0` of the build, in headless Chromium.
# Arguments: source directory, build directory, then bench_page.mjs's own
# (--runs N, --quick).
set -u
. "$1/tests/scripts/common/zyt_program.bash"
. "$SRC/tests/scripts/common/web_browser.bash"
shift 2
start_web_server
timeout 600 node "$SRC/bench/bench_page.mjs" "$@"
