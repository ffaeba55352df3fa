#!/usr/bin/env bash
# Renders the README's picture of the browser callers' page: a real session
# in headless chromium through websockify and the door of BUILD_DIR
# (default build/), at the title screen.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
FREQHAVEN_SCREENSHOT="$here/browser_caller.png" node "$here/../tests/web/browser_test.js" "$build" "$here/.." screenshot
