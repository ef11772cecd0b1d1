#!/usr/bin/env bash
# Starts the window for trying it on a machine that must not reach the
# network: a throw-away settings folder whose store sends the start-up ping
# to 127.0.0.1 and has no home page. Arguments go to the program.
# VLMK_BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VLMK_BUILD_DIR:-build}
[[ -x "$build/vellumark" ]] || { echo "run-local: $build/vellumark is not built (tools/build.sh)" >&2; exit 2; }

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
printf '[Vellumark]\nPingHost=127.0.0.1\nHomePage=\n' > "$config/Quillfen.ini"
XDG_CONFIG_HOME="$config" "$build/vellumark" "$@"
