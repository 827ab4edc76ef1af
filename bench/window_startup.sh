#!/bin/bash
# Start-up of the window, side by side with the floor (bench/window/bare_sdl: an SDL2 program
# that opens a window of the same size and presents one 320 x 200 texture), in one private
# Xvfb, in alternating order: exec -> window mapped, exec -> first frame on the window (seen
# through X Damage by bench/window/frame_watch), peak RSS (ru_maxrss from wait4, the figure
# /usr/bin/time -v prints). Medians of ROUNDS rounds.
#   bench/window_startup.sh [build-dir] [rounds]   (--gl in $3 adds the GL-backed variants)
set -euo pipefail
build=$(realpath "${1:-build/default}")
rounds=${2:-11}
gl=${3:-}
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
watch=$build/bench/window/frame_watch
cd "$(mktemp -d)"

declare -A command=(
    [quildot]="$build/quildot"
    [bare_sdl]="$build/bench/window/bare_sdl software"
)
order=(quildot bare_sdl)
if [ "$gl" = --gl ]; then
    command[quildot_gl]="env SDL_FRAMEBUFFER_ACCELERATION=1 $build/quildot"
    command[bare_sdl_gl]="$build/bench/window/bare_sdl"
    order+=(quildot_gl bare_sdl_gl)
fi
for name in "${order[@]}"; do : > "$name.txt"; done
for _ in $(seq "$rounds"); do
    for name in "${order[@]}"; do
        # shellcheck disable=SC2086 # the command is words on purpose
        "$watch" start -- ${command[$name]} >> "$name.txt"
    done
done
field() { awk -v f="$2" '{ for (i = 1; i < NF; i += 2) if ($i == f) print $(i + 1) }' "$1.txt" | median; }
printf '%-12s %12s %16s %12s\n' program mapped_ms first_frame_ms peak_rss_kb
for name in "${order[@]}"; do
    printf '%-12s %12s %16s %12s\n' "$name" "$(field "$name" mapped_ms)" \
        "$(field "$name" first_frame_ms)" "$(field "$name" max_rss_kb)"
done
awk -v a="$(field quildot first_frame_ms)" -v b="$(field bare_sdl first_frame_ms)" \
    -v c="$(field quildot max_rss_kb)" -v d="$(field bare_sdl max_rss_kb)" \
    'BEGIN { printf "quildot / bare_sdl: first frame %.2fx, peak RSS %.2fx (%d rounds)\n", a / b, c / d, '"$rounds"' }'
