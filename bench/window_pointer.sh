#!/bin/bash
# Press -> frame against key -> frame in the window with its palette panel, in a private Xvfb: a
# key (Right and Left in turn) and a click of the primary button on a cell (two cells in turn),
# each sent with XTest, timed from the send to the first X Damage report on the window
# (bench/window/frame_watch); a click on a swatch (colours 40 and 41 in turn) is reported beside.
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
swatches=()
for _ in $(seq "$runs"); do
    line=$("$watch" press "$rounds" -- "$build/quildot" --pointer)
    echo "$line"
    ratios+=("$(echo "$line" | sed 's/.* ratio \([0-9.]*\).*/\1/')")
    swatches+=("$(echo "$line" | sed -n 's/.* swatch_ratio \([0-9.]*\).*/\1/p')")
done
ratio=$(printf '%s\n' "${ratios[@]}" | median)
echo "press/key ratio of medians, median of $runs runs: $ratio (gate 1.10)"
echo "swatch/key ratio of medians, median of $runs runs: $(printf '%s\n' "${swatches[@]}" | median)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.10) }'
