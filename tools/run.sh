#!/usr/bin/env bash
# Installs what is missing, builds, and starts Vellumark.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
if [[ -x build/vellumark ]]; then
    exec build/vellumark "$@"
fi
exec build/vellumark-cli --href --src build/Samples/*
