#!/usr/bin/env bash
# The outputs for scripts against the default run, on the .html files of
# Debian's python3.11-doc (corpus A of the peers benchmark): each mode's
# median wall time over RUNS runs (default 7) and its ratio to the default.
#
#     bench/output_modes_bench.sh [build/vellumark-cli]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/vellumark-cli}
runs=${RUNS:-7}
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

dpkg -L python3.11-doc | grep -i '\.html$' | while IFS= read -r f; do
    [ -f "$f" ] && printf '%s\n' "$f"
done > "$scratch/docs.list"
echo "corpus A: $(wc -l < "$scratch/docs.list") files," \
     "$(xargs -d '\n' stat -L -c %s < "$scratch/docs.list" | awk '{s+=$1} END {print s}') bytes"

# Median wall time, in seconds, of the tool with these options over corpus A.
median() {
    local times=()
    "$cli" "$@" -l "$scratch/docs.list" > /dev/null  # warm the page cache
    for _ in $(seq "$runs"); do
        local start=$EPOCHREALTIME
        "$cli" "$@" -l "$scratch/docs.list" > "$scratch/out"
        local end=$EPOCHREALTIME
        times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

base=$(median --href)
rows=$("$cli" --href -l "$scratch/docs.list" | wc -l)
printf '%-28s %8.4f s  %5.2fx  (%d rows)\n' "default" "$base" 1 "$rows"
for mode in "--with-source" "--unique" "--json" "--resolve browser" \
            "--json --resolve browser"; do
    # shellcheck disable=SC2086
    t=$(median --href $mode)
    printf '%-28s %8.4f s  %5.2fx\n' "$mode" "$t" "$(awk -v a="$t" -v b="$base" 'BEGIN { print a / b }')"
done
