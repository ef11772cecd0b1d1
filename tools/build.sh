#!/usr/bin/env bash
# Configures and builds the release tree in build/ (executables at
# build/vellumark-cli and build/vellumark, the Samples folder beside them).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
