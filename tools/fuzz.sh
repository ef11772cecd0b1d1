#!/usr/bin/env bash
# Fuzzes every parser harness for a while under AddressSanitizer and
# UndefinedBehaviorSanitizer, outside CI.
#
#   tools/fuzz.sh [SECONDS] [PARALLEL] [HARNESS...]
#
# SECONDS per harness (default 600), PARALLEL harnesses at a time (default 1),
# every harness when none is named. Builds build-asan as tools/test.sh does.
# New inputs go to build-asan/fuzz/long/NAME (kept from run to run), and an
# input that fails a harness to build-asan/fuzz/long/NAME-crash-*: copy it
# into fuzz/regressions/NAME/ once fixed, so every build replays it. Prints
# the executions and findings of each harness.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
parallel=${2:-1}
shift $(( $# < 2 ? $# : 2 ))
harnesses=("$@")
if [[ ${#harnesses[@]} -eq 0 ]]; then
    harnesses=(scanner_fuzz address_list_fuzz path_rules_fuzz samples_fuzz arguments_fuzz
               ini_settings_fuzz links_fuzz)
fi

build=build-asan
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLMK_SANITIZE=address -DVLMK_FUZZ=ON -DVLMK_GUI=ON -DVLMK_BENCH=OFF >/dev/null
nice cmake --build "$build" --target "${harnesses[@]}" >/dev/null

long="$build/fuzz/long"
mkdir -p "$long"
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

run_one() {
    local name=$1
    mkdir -p "$long/$name"
    touch "$long/$name.log.start"
    local folders=("$long/$name" "fuzz/corpus/$name")
    [[ -d fuzz/regressions/$name ]] && folders+=("fuzz/regressions/$name")
    # A finding ends the harness's run and is left as an artifact.
    "$build/$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$long/$name-" \
        "${folders[@]}" >"$long/$name.log" 2>&1 || true
}
export -f run_one
export build long seconds
printf '%s\n' "${harnesses[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'

printf '%-20s %8s %14s %10s %9s\n' harness seconds executions exec/s findings
status=0
for name in "${harnesses[@]}"; do
    log="$long/$name.log"
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' ||
           grep -ao '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    findings=$(find "$long" -maxdepth 1 -name "$name-*" -newer "$log.start" 2>/dev/null | wc -l)
    printf '%-20s %8s %14s %10s %9s\n' "$name" "$seconds" "${runs:-?}" "${rate:-?}" "$findings"
    [[ $findings -eq 0 && -n $runs ]] || status=1
done
exit $status
