#!/usr/bin/env bash
# Builds the tokenizer's driver and fuzzes it against html5lib (outside CI).
#
#   fuzz/token_reference/run.sh [RUNS] [SEED] [fuzz_tokens.py options...]
#
# RUNS generated documents (default 20000) from SEED (default 1), after the
# pages of python3.11-doc when they are installed, read whole. Findings go
# to build/token_reference/findings. Needs Debian's python3-html5lib
# (tools/install-deps.sh installs it) and the build tree of tools/build.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-20000}
seed=${2:-1}
shift $(( $# < 2 ? $# : 2 ))
cmake --build build --target html_tokens >/dev/null
pages=()
docs=/usr/share/doc/python3.11/html
[[ -d $docs ]] && pages=(--pages "$docs" --seeds "$docs")
# Debian's interpreter, which has python3-html5lib (not another python3 on PATH).
exec /usr/bin/python3 fuzz/token_reference/fuzz_tokens.py --driver build/html_tokens \
    --runs "$runs" --seed "$seed" "${pages[@]}" "$@"
