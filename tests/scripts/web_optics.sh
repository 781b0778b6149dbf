#!/usr/bin/env bash
# The page's mirror, multilayer and filter tool in headless Chromium
# (Playwright, tests/web/optics.mjs): the layer editor, the curves and their
# numbers against `zyt mirror --json` and `zyt filter --json`, the edges,
# the errors. Skips when Chromium or tests/web/node_modules is missing
# (fails under CI). Set ZYT_SCREENSHOT=path to keep a picture of the tool.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
SHOT=
[ -n "${ZYT_SCREENSHOT:-}" ] && SHOT=$(realpath -m "$ZYT_SCREENSHOT")
. "$SRC/tests/scripts/common/web_browser.bash"

"$ZYT" mirror --code Pt --energy 10 --json >mirror.json || { echo "FAIL: zyt mirror"; exit 1; }
"$ZYT" mirror --code Si --layer Rh,300,0 --period W,12,3 --period B4C,18,3 --periods 40 --energy 10 \
  --json >multilayer.json || { echo "FAIL: zyt mirror (multilayer)"; exit 1; }
"$ZYT" filter --filter Be,25 --filter Cu,10 --from 5 --to 30 --points 251 --json >filter.json ||
  { echo "FAIL: zyt filter"; exit 1; }
start_web_server
ZYT_EXPECT_DIR="$WORK" SCREENSHOT="$SHOT" timeout 300 node "$SRC/tests/web/optics.mjs"
