#!/usr/bin/env bash
# The rocking-curve tool of the page in headless Chromium (tests/web/curve.mjs).
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
. "$SRC/tests/scripts/common/web_browser.bash"
start_web_server
timeout 300 node "$SRC/tests/web/curve.mjs"
