#!/usr/bin/env bash
# Starts the window under Xvfb, set up as tools/run-local.sh sets it up
# (loopback ping, no home page, throw-away settings), and saves a PNG of it.
# Usage: tools/screenshot.sh [OUTPUT.png]   (default: build/vellumark.png)
# VLMK_BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VLMK_BUILD_DIR:-build}
output=$(realpath -m "${1:-$build/vellumark.png}")
rm -f "$output"
VLMK_SCREENSHOT_FILE="$output" timeout 60 \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" tools/run-local.sh
[[ -s "$output" ]] || { echo "screenshot: no picture was saved" >&2; exit 1; }
echo "$output"
