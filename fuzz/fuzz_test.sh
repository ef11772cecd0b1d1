#!/bin/sh
# The fuzz test of one harness: fuzz_test.sh FOUND HARNESS RUNS FOLDER...
# Replays the inputs of every FOLDER that exists, then fuzzes RUNS times.
# New inputs and failing ones go to FOUND only (emptied first), so the
# source tree's corpora are read and never written.
set -eu
found=$1 harness=$2 runs=$3
shift 3
rm -rf "$found"
mkdir -p "$found"
folders=
for folder in "$@"; do
    [ -d "$folder" ] && folders="$folders $folder"
done
# shellcheck disable=SC2086 # the folders hold no blanks
exec "$harness" -runs="$runs" -seed=1 -max_len=4096 -timeout=30 \
    -artifact_prefix="$found/" "$found" $folders
