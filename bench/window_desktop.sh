#!/bin/bash
# The window started from the desktop menu (quildot --desktop: a new session, standard input and
# output /dev/null) beside the same window started at a terminal and the floor (bare_sdl, the
# SDL2 program that opens a window and presents one 320 x 200 frame), in one private Xvfb, in
# alternating order: exec -> first frame on the window, peak RSS (medians of ROUNDS rounds),
# then the CPU used over 10 s in the command loop with no key. Ratios to the floor at the end.
#   bench/window_desktop.sh [build-dir] [rounds]
set -euo pipefail
build=$(realpath "${1:-build/default}")
rounds=${2:-11}
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
watch=$build/bench/window/frame_watch
cd "$(mktemp -d)"

declare -A command=(
    [desktop]="--detached -- $build/quildot --desktop"
    [terminal]="-- $build/quildot"
    [bare_sdl]="-- $build/bench/window/bare_sdl software"
)
order=(desktop terminal bare_sdl)
for name in "${order[@]}"; do : > "$name.txt"; done
for _ in $(seq "$rounds"); do
    for name in "${order[@]}"; do
        # shellcheck disable=SC2086 # the command is words on purpose
        "$watch" start ${command[$name]} >> "$name.txt"
    done
done
field() { awk -v f="$2" '{ for (i = 1; i < NF; i += 2) if ($i == f) print $(i + 1) }' "$1.txt" | median; }
printf '%-10s %16s %12s %14s\n' program first_frame_ms peak_rss_kb idle_cpu_percent
for name in "${order[@]}"; do
    idle=-
    if [ "$name" != bare_sdl ]; then # the floor ends at its first key; its idle is 0 by design
        # shellcheck disable=SC2086
        idle=$("$watch" idle 10 ${command[$name]} | awk '{ for (i = 1; i < NF; i += 2) if ($i == "cpu_percent") print $(i + 1) }')
    fi
    printf '%-10s %16s %12s %14s\n' "$name" "$(field "$name" first_frame_ms)" \
        "$(field "$name" max_rss_kb)" "$idle"
done
for name in desktop terminal; do
    awk -v n="$name" -v a="$(field "$name" first_frame_ms)" -v b="$(field bare_sdl first_frame_ms)" \
        -v c="$(field "$name" max_rss_kb)" -v d="$(field bare_sdl max_rss_kb)" \
        'BEGIN { printf "%s / bare_sdl: first frame %.2fx, peak RSS %.2fx\n", n, a / b, c / d }'
done
awk -v a="$(field desktop first_frame_ms)" -v b="$(field terminal first_frame_ms)" \
    -v c="$(field desktop max_rss_kb)" -v d="$(field terminal max_rss_kb)" \
    'BEGIN { printf "desktop / terminal: first frame %.2fx, peak RSS %.2fx ('"$rounds"' rounds)\n", a / b, c / d }'
