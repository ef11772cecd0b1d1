#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite on
# the release build, then every test without a window (engine, platform,
# command-line tool, the command libraries) again under AddressSanitizer and
# UndefinedBehaviorSanitizer (built with clang, with the fuzz harnesses
# replaying their seed inputs).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 300

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLMK_SANITIZE=ON -DVLMK_FUZZ=ON -DVLMK_GUI=OFF -DVLMK_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --timeout 300 -L 'engine|platform|cli|samples|inputs|results|fuzz'
