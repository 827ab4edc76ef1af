#!/bin/bash
# Press -> frame against key -> frame in the window, in a private Xvfb: a key (Right and Left in
# turn) and a click of the primary button on a cell (two cells in turn), each sent with XTest,
# timed from the send to the first X Damage report on the window (bench/window/frame_watch).
# Each round sends one of each; the medians are over every round of a run, and the gate is the
# ratio of the medians of each run, the runs' median of it at most 1.1.
#   bench/window_pointer.sh [build-dir] [runs] [rounds]
set -euo pipefail
build=$(realpath "${1:-build/default}")
runs=${2:-5}
rounds=${3:-40}
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
watch=$build/bench/window/frame_watch
cd "$(mktemp -d)"
ratios=()
for _ in $(seq "$runs"); do
    line=$("$watch" press "$rounds" -- "$build/quildot" --pointer)
    echo "$line"
    ratios+=("$(echo "$line" | sed 's/.* ratio \([0-9.]*\).*/\1/')")
done
ratio=$(printf '%s\n' "${ratios[@]}" | median)
echo "press/key ratio of medians, median of $runs runs: $ratio (gate 1.10)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.10) }'
