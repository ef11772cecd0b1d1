#!/usr/bin/env bash
# Installs what is missing, checks the formatting (tools/format-check.sh),
# builds, runs clang-tidy on the Qt-free code (tools/tidy.sh), and runs
# every test three times:
#  1. the whole suite on the release build;
#  2. the whole suite but the install checks and the run across machines
#     (tests/cluster) again under AddressSanitizer and UndefinedBehaviorSanitizer
#     (clang; the window's tests offscreen; the fuzz harnesses replay their
#     corpora and fuzz for a fixed number of runs, writing only into the
#     build tree);
#  3. the engine, platform and command-line tests, whose runs use download
#     and scan threads, and the tests of the Qt-free libraries the window
#     builds on (settings, folder walk, window logic), under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/format-check.sh
tools/build.sh
tools/tidy.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 300

supp=$PWD/tools/lsan.supp
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLMK_SANITIZE=address -DVLMK_FUZZ=ON -DVLMK_GUI=ON -DVLMK_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$supp \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --timeout 300 -j2 -LE 'install|cluster'

CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLMK_SANITIZE=thread -DVLMK_FUZZ=OFF -DVLMK_GUI=OFF -DVLMK_BENCH=OFF >/dev/null
cmake --build build-tsan --target vlmk_engine_tests vlmk_platform_tests vlmk_cli_tests \
    vlmk_walk_tests vlmk_settings_tests vlmk_window_logic_tests vellumark-cli
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure --timeout 300 -j2 \
    -L 'engine|platform|walk|cli|settings|window_logic'
