#!/bin/bash
# Start-up of the window with the palette panel (quildot --desktop --pointer --undo) beside the
# window without it, in one private Xvfb, in alternating order: exec -> window mapped, exec -> first
# frame (X Damage, bench/window/frame_watch) and peak RSS (ru_maxrss). Without the panel is the same
# build's --desktop --undo, or, given as BASELINE, another build's quildot (one from before the
# panel) with --desktop --pointer --undo. The screen is 1920 x 1080 unless QUILDOT_BENCH_SCREEN
# says otherwise: there both show the picture at 1280 x 960, the panel's window wider by the panel.
# The gate: the medians of the same-round ratios, mapped and peak RSS each at most 1.05.
#   bench/window_panel.sh [build-dir] [rounds] [BASELINE]
set -euo pipefail
build=$(realpath "${1:-build/default}")
rounds=${2:-11}
baseline=${3:-}
export QUILDOT_BENCH_SCREEN=${QUILDOT_BENCH_SCREEN:-1920x1080x24}
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
watch=$build/bench/window/frame_watch
cd "$(mktemp -d)"

declare -A command=([panel]="$build/quildot --desktop --pointer --undo")
if [ -n "$baseline" ]; then
    command[without]="$(realpath "$baseline") --desktop --pointer --undo"
else
    command[without]="$build/quildot --desktop --undo"
fi
order=(panel without)
for name in "${order[@]}"; do : > "$name.txt"; done
for _ in $(seq "$rounds"); do
    for name in "${order[@]}"; do
        # shellcheck disable=SC2086 # the command is words on purpose
        "$watch" start --detached -- ${command[$name]} >> "$name.txt"
    done
done
field() { awk -v f="$2" '{ for (i = 1; i < NF; i += 2) if ($i == f) print $(i + 1) }' "$1.txt" | median; }
printf '%-8s %12s %16s %12s\n' window mapped_ms first_frame_ms peak_rss_kb
for name in "${order[@]}"; do
    printf '%-8s %12s %16s %12s\n' "$name" "$(field "$name" mapped_ms)" \
        "$(field "$name" first_frame_ms)" "$(field "$name" max_rss_kb)"
done
paste -d' ' panel.txt without.txt | awk '{
    for (i = 1; i < NF; i += 2) v[$i, ++seen[$i]] = $(i + 1)
    printf "%s %s %s\n", v["mapped_ms", 1] / v["mapped_ms", 2], v["max_rss_kb", 1] / v["max_rss_kb", 2], v["first_frame_ms", 1] / v["first_frame_ms", 2]
    delete v; delete seen
}' > ratios.txt
awk -v map="$(cut -d' ' -f1 ratios.txt | median)" -v rss="$(cut -d' ' -f2 ratios.txt | median)" \
    -v frame="$(cut -d' ' -f3 ratios.txt | median)" \
    'BEGIN { printf "same-round ratios, with the panel to without (%d rounds): mapped %.3fx (gate 1.05), peak RSS %.3fx (gate 1.05), first frame %.3fx\n", '"$rounds"', map, rss, frame
             exit !(map <= 1.05 && rss <= 1.05) }'
