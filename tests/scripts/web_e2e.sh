#!/usr/bin/env bash
# The web form end to end in headless Chromium (Playwright, tests/web/):
# the numbers on the page against `zyt calc --json`, a scan and its plot.
# Skips when Chromium or tests/web/node_modules is missing (fails under CI);
# make test installs both. Set ZYT_SCREENSHOT=path to keep a picture of the page.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
CHROMIUM=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$CHROMIUM" ]; then
  skip "no chromium on PATH (apt-get install chromium)"
fi
if [ ! -d "$SRC/tests/web/node_modules/playwright-core" ] || ! command -v node >/dev/null; then
  skip "playwright-core is not installed (cd tests/web && npm ci)"
fi
skip_without_server

SHOT=
[ -n "${ZYT_SCREENSHOT:-}" ] && SHOT=$(realpath -m "$ZYT_SCREENSHOT")

enter_work_dir

"$ZYT" calc --json --code Si --line Cu-Ka1 --hkl 4,0,0 >expect.json || { echo "FAIL: zyt calc"; exit 1; }
HEAD_CSV=$("$ZYT" scan --code Quartz --hkl 1,0,-1,1 --from 8 --to 9 --points 2 | head -1)
start_server server --port 0 || { echo "FAIL: the server did not start: $(cat server.err)"; exit 1; }

# Chromium keeps its profile and caches under HOME.
export HOME="$WORK"
ZYT_URL="$URL" ZYT_EXPECT="$WORK/expect.json" ZYT_EXPECT_CSV_HEAD="$HEAD_CSV" CHROMIUM="$CHROMIUM" \
  SCREENSHOT="$SHOT" timeout 300 node "$SRC/tests/web/e2e.mjs"
