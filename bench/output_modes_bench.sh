#!/usr/bin/env bash
# The outputs for scripts against the window's rules' plain rows, on the
# .html files of Debian's python3.11-doc (corpus A of the peers benchmark):
# each mode's median wall time over RUNS runs (default 7) and its ratio to
# the plain rows.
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

# "WALL CPU": the medians, in seconds, of the wall time and of the processor
# time (user + system, all threads) of the tool with these options over
# corpus A. The processor time is the steadier figure on a busy machine.
medians() {
    "$cli" "$@" -l "$scratch/docs.list" > /dev/null  # warm the page cache
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %U %S" -o "$scratch/time" "$cli" "$@" -l "$scratch/docs.list" \
            > "$scratch/out"
        cat "$scratch/time"
    done > "$scratch/times"
    local wall cpu
    wall=$(awk '{ print $1 }' "$scratch/times" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    cpu=$(awk '{ print $2 + $3 }' "$scratch/times" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    echo "$wall $cpu"
}

read -r baseWall baseCpu < <(medians --href --rules window)
rows=$("$cli" --href --rules window -l "$scratch/docs.list" | wc -l)
printf '%-34s %8s %6s %8s %6s\n' "mode" "wall s" "ratio" "cpu s" "ratio"
printf '%-34s %8.3f %6.2f %8.3f %6.2f  (%d rows)\n' "--rules window" "$baseWall" 1 "$baseCpu" 1 "$rows"
for mode in "--rules window --with-source" "--rules window --unique" "--rules window --json" \
            "--rules browser" "--rules browser --json"; do
    # shellcheck disable=SC2086
    read -r wall cpu < <(medians --href $mode)
    printf '%-34s %8.3f %6.2f %8.3f %6.2f\n' "$mode" "$wall" \
        "$(awk -v a="$wall" -v b="$baseWall" 'BEGIN { print a / b }')" "$cpu" \
        "$(awk -v a="$cpu" -v b="$baseCpu" 'BEGIN { print a / b }')"
done
