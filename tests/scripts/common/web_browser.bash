# Sourced by the web page tests after zyt_program.bash: finds Chromium and
# Playwright (skips without them, fails under CI), starts the server and
# exports what the test programs in tests/web/ read: ZYT_URL, CHROMIUM.
CHROMIUM=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$CHROMIUM" ]; then
  skip "no chromium on PATH (apt-get install chromium)"
fi
if [ ! -d "$SRC/tests/web/node_modules/playwright-core" ] || ! command -v node >/dev/null; then
  skip "playwright-core is not installed (cd tests/web && npm ci)"
fi
skip_without_server
enter_work_dir

# start_web_server: the server on a free port; exports ZYT_URL and CHROMIUM.
start_web_server() {
  start_server server --port 0 || { echo "FAIL: the server did not start: $(cat server.err)"; exit 1; }
  # Chromium keeps its profile and caches under HOME.
  export HOME="$WORK" ZYT_URL="$URL" CHROMIUM
}
