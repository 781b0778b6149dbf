#!/usr/bin/env bash
# The web form end to end in headless Chromium (Playwright, tests/web/):
# the numbers on the page against `zyt calc --json`, a scan and its plot.
# Skips when Chromium or tests/web/node_modules is missing; .ci/run
# installs both. Set ZYT_SCREENSHOT=path to keep a picture of the page.
# Arguments: source directory, build directory.
set -u
SRC=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
ZYT="$BUILD/bin/zyt"
[ -x "$ZYT" ] || { echo "FAIL: $ZYT not built"; exit 1; }
CHROMIUM=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$CHROMIUM" ]; then
  echo "SKIP: no chromium on PATH (apt-get install chromium)"
  exit 0
fi
if [ ! -d "$SRC/tests/web/node_modules/playwright-core" ] || ! command -v node >/dev/null; then
  echo "SKIP: playwright-core is not installed (cd tests/web && npm ci)"
  exit 0
fi
if "$ZYT" serve --port -1 2>&1 | grep -q "built without the web server"; then
  echo "SKIP: zyt was built without cpp-httplib"
  exit 0
fi

SHOT=
[ -n "${ZYT_SCREENSHOT:-}" ] && SHOT=$(realpath -m "$ZYT_SCREENSHOT")

WORK=$(mktemp -d)
PID=
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"

"$ZYT" calc --json --code Si --line Cu-Ka1 --hkl 4,0,0 >expect.json || { echo "FAIL: zyt calc"; exit 1; }
"$ZYT" serve --port 0 >server.out 2>server.err &
PID=$!
URL=
for _ in $(seq 100); do
  URL=$(sed -n 's/^zyt serve: \(http:.*\)$/\1/p' server.out)
  [ -n "$URL" ] && break
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.1
done
[ -n "$URL" ] || { echo "FAIL: the server did not start: $(cat server.err)"; exit 1; }

# Chromium keeps its profile and caches under HOME.
export HOME="$WORK"
ZYT_URL="$URL" ZYT_EXPECT="$WORK/expect.json" CHROMIUM="$CHROMIUM" \
  SCREENSHOT="$SHOT" timeout 300 node "$SRC/tests/web/e2e.mjs"
