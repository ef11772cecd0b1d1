#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format says,
# with Debian's clang-format 14; prints the differences and fails otherwise.
# To format a file: clang-format-14 -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.h' '*.cpp' | xargs -0 -r clang-format-14 --dry-run -Werror
