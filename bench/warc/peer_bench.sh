#!/usr/bin/env bash
# A WARC file read side by side in one run: `zcat FILE > /dev/null` alone,
# vellumark-cli on the file (the browser rules, and the window's), and the
# peer a user would otherwise write, warcio from npm reading the records plus
# a link extraction in JavaScript (peer_links.mjs). For each: the median wall
# time over RUNS runs (default 5), its ratio to zcat's, and the most memory a
# run took. warcio is installed into the build tree (npm, once). Run it on a
# quiet machine.
#
#     bench/warc/make_bench_warc.py /usr/share/doc/python3.11/html /tmp/docs.warc.gz 300
#     bench/warc/peer_bench.sh build/vellumark-cli /tmp/docs.warc.gz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "${1:?usage: peer_bench.sh CLI FILE.warc.gz}")
file=$(realpath "${2:?usage: peer_bench.sh CLI FILE.warc.gz}")
runs=${RUNS:-5}
node_dir=$(dirname "$cli")/bench-node
if [ ! -d "$node_dir/node_modules/warcio" ]; then
    mkdir -p "$node_dir"
    npm install --prefix "$node_dir" --no-audit --no-fund --silent warcio@2.4.11
fi
# An ES module finds its packages beside it.
cp "$here/peer_links.mjs" "$node_dir/"
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

# "WALL KB" for each run, one a line, of the command given as one string.
measure() {
    sh -c "$1" > /dev/null  # warm the page cache
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %M" -o "$scratch/time" sh -c "$1" > /dev/null
        cat "$scratch/time"
    done
}

# The median of the first column, and the largest second.
summary() {
    sort -n | awk '{ t[NR] = $1; if ($2 > kb) kb = $2 }
        END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2;
              printf "%s %d\n", m, kb }'
}

printf '%s: %d MB compressed, %d runs each\n' "$file" $(($(stat -c %s "$file") >> 20)) "$runs"
zcat_line=$(measure "zcat '$file'" | summary)
zcat_time=${zcat_line% *}
printf '%-34s %8s %7s %10s\n' "" "median" "/zcat" "peak"
show() {
    local name=$1 line=$2
    awk -v n="$name" -v l="$line" -v z="$zcat_time" 'BEGIN {
        split(l, f, " "); printf "%-34s %7.2fs %6.2fx %7d MB\n", n, f[1], f[1] / z, f[2] / 1024 }'
}
show "zcat FILE > /dev/null" "$zcat_line"
show "vellumark-cli FILE" "$(measure "'$cli' '$file'" | summary)"
show "vellumark-cli --rules window FILE" "$(measure "'$cli' --rules window '$file'" | summary)"
show "node warcio + link extraction" "$(measure "node '$node_dir/peer_links.mjs' '$file'" | summary)"
