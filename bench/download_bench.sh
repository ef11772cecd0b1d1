#!/usr/bin/env bash
# Downloads ahead: 200 pages from a loopback server that answers each request
# after 50 ms, fetched by vellumark-cli with -j 1 and with -j 8.
#
#     bench/download_bench.sh [build/vellumark-cli]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/vellumark-cli}
scratch=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf -- "$scratch"
}
trap cleanup EXIT

coproc SERVER { exec python3 "$here/../tests/support/http_server.py" --delay-ms 50; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"
for i in $(seq 1 200); do echo "http://127.0.0.1:$port/page/p$i.htm"; done > "$scratch/list.txt"

for jobs in 1 8; do
    start=$EPOCHREALTIME
    "$cli" -j "$jobs" -l "$scratch/list.txt" > "$scratch/out-$jobs.txt"
    end=$EPOCHREALTIME
    awk -v j="$jobs" -v s="$start" -v e="$end" -v n="$(wc -l < "$scratch/out-$jobs.txt")" \
        'BEGIN { printf "-j %d: %.2f s, %d rows\n", j, e - s, n }'
done
cmp -s "$scratch/out-1.txt" "$scratch/out-8.txt" && echo "same rows with -j 1 and -j 8" || echo "ROWS DIFFER"
