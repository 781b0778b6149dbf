#!/usr/bin/env bash
# The page as users share and see it, in headless Chromium (tests/web/page.mjs):
# links, phone width, saving the plot, errors, the density field, CSV, no script.
# Arguments: source directory, build directory.
set -u
. "$1/tests/scripts/common/zyt_program.bash"
. "$SRC/tests/scripts/common/web_browser.bash"

# The command the page shows without JavaScript works as it stands.
CMD=$(tr '\n' ' ' <"$SRC/web/index.html" | sed -n 's:.*<noscript>.*<code>\(zyt calc [^<]*\)</code>.*</noscript>.*:\1:p' | head -1)
[ -n "$CMD" ] || { echo "FAIL: no zyt calc command in the page's noscript"; exit 1; }
# shellcheck disable=SC2086  # the command's words, as a user would type them
"$ZYT" ${CMD#zyt } >noscript.out 2>&1 || { echo "FAIL: '$CMD' fails: $(cat noscript.out)"; exit 1; }
start_web_server
ZYT_NOSCRIPT_CMD="$CMD" timeout 300 node "$SRC/tests/web/page.mjs"
