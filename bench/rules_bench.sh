#!/usr/bin/env bash
# The browser rules beside the window's, side by side in one run, on the
# three corpora of the peers benchmark: the .html files of Debian's
# python3.11-doc (docs), those files joined into one file of about BIG_MB MB
# (big, default 200), and split at line ends into files of at most 4 KiB
# (small). For each corpus: the median wall time over RUNS runs (default 5)
# of `--rules window`, `--rules browser` (text rows) and `--rules browser
# --json` (rows with lines), the ratio of each to the window's, and the most
# memory a run took. Run it on a quiet machine.
#
#     bench/rules_bench.sh [build/vellumark-cli]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/vellumark-cli}
runs=${RUNS:-5}
big_mb=${BIG_MB:-200}
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

dpkg -L python3.11-doc | grep -i '\.html$' | while IFS= read -r f; do
    [ -f "$f" ] && printf '%s\n' "$f"
done > "$scratch/docs.list"
xargs -d '\n' cat < "$scratch/docs.list" > "$scratch/joined.html"
: > "$scratch/big.html"
while [ "$(stat -c %s "$scratch/big.html")" -lt $((big_mb << 20)) ]; do
    cat "$scratch/joined.html" >> "$scratch/big.html"
done
echo "$scratch/big.html" > "$scratch/big.list"
mkdir "$scratch/small"
(cd "$scratch/small" && split -C 4096 -a 5 --additional-suffix=.html "$scratch/joined.html" part)
find "$scratch/small" -name '*.html' | sort > "$scratch/small.list"

# "WALL KB": the median wall time in seconds and the largest resident size.
measure() {
    local list=$1
    shift
    "$cli" "$@" -l "$list" > /dev/null  # warm the page cache
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %M" -o "$scratch/time" "$cli" "$@" -l "$list" > /dev/null
        cat "$scratch/time"
    done > "$scratch/times"
    local wall kb
    wall=$(awk '{ print $1 }' "$scratch/times" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    kb=$(awk '{ print $2 }' "$scratch/times" | sort -n | tail -1)
    echo "$wall $kb"
}

printf '%-6s %-24s %8s %6s %9s\n' corpus rules "wall s" ratio "max KB"
for corpus in docs big small; do
    list=$scratch/$corpus.list
    read -r base kb < <(measure "$list" --rules window)
    printf '%-6s %-24s %8.3f %6.2f %9d  (%d files)\n' "$corpus" "window" "$base" 1 "$kb" \
        "$(wc -l < "$list")"
    for rules in "browser" "browser --json"; do
        # shellcheck disable=SC2086
        read -r wall kb < <(measure "$list" --rules $rules)
        printf '%-6s %-24s %8.3f %6.2f %9d\n' "$corpus" "$rules" "$wall" \
            "$(awk -v a="$wall" -v b="$base" 'BEGIN { print a / b }')" "$kb"
    done
done
