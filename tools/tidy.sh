#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on every translation unit of the
# Qt-free libraries and the command-line tool (src/ but src/app), as the tree
# in BUILD_DIR (default build/, configured by tools/build.sh) compiles them,
# two at a time. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

units() {
    python3 - "$build/compile_commands.json" "$PWD/src" <<'PY'
import json, os, sys
database = sys.argv[1]
src = os.path.realpath(sys.argv[2]) + '/'
files = {os.path.join(entry['directory'], entry['file']) for entry in json.load(open(database))}
qt_free = sorted(f for f in files if os.path.realpath(f).startswith(src)
                 and not os.path.realpath(f).startswith(src + 'app/'))
if not qt_free:
    sys.exit(f'tidy: {database} compiles nothing of {src}')
sys.stdout.write(''.join(f + '\0' for f in qt_free))
PY
}

# clang-tidy counts the warnings it keeps quiet in system headers on stderr:
# that line is dropped, the findings are kept.
set +e
units | xargs -0 -r -n1 -P2 clang-tidy-14 -p "$build" --quiet 2>&1 \
    | grep -v -E '^[0-9]+ warnings? generated\.$'
status=("${PIPESTATUS[@]}")
set -e
if [[ ${status[0]} -ne 0 || ${status[1]} -ne 0 ]]; then
    echo "tidy: clang-tidy found faults (or failed), see above" >&2
    exit 1
fi
