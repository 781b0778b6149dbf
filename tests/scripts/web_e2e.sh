#!/usr/bin/env bash
# The web form end to end in headless Chromium (Playwright, tests/web/):
# the numbers on the page against `zyt calc --json`, a scan and its plot.
# Skips when Chromium or tests/web/node_modules is missing (fails under CI);
# make test installs both. Set ZYT_SCREENSHOT=path to keep a picture of the page.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
SHOT=
[ -n "${ZYT_SCREENSHOT:-}" ] && SHOT=$(realpath -m "$ZYT_SCREENSHOT")
. "$SRC/tests/scripts/common/web_browser.bash"

"$ZYT" calc --json --code Si --line Cu-Ka1 --hkl 4,0,0 >expect.json || { echo "FAIL: zyt calc"; exit 1; }
HEAD_CSV=$("$ZYT" scan --code Quartz --hkl 1,0,-1,1 --from 8 --to 9 --points 2 | head -1)
start_web_server
ZYT_EXPECT="$WORK/expect.json" ZYT_EXPECT_CSV_HEAD="$HEAD_CSV" SCREENSHOT="$SHOT" \
  timeout 300 node "$SRC/tests/web/e2e.mjs"
