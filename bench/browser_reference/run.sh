#!/usr/bin/env bash
# Runs compare.mjs in a network namespace of its own, where only the loopback
# interface exists: the browser and the tool reach nothing but the harness's
# pages. Arguments go to compare.mjs. Needs root (or a user namespace) for
# unshare.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[[ -d "$here/node_modules/puppeteer-core" ]] || (cd "$here" && npm ci --no-audit --no-fund)
exec unshare -n -- bash -c 'ip link set lo up && exec node "$0" "$@"' "$here/compare.mjs" "$@"
