#!/bin/bash
# Start-up of the window, side by side with the floor (bench/window/bare_sdl: an SDL2 program
# that opens a window of the same size and presents one 320 x 200 texture), in one private
# Xvfb, in alternating order: exec -> window mapped, exec -> first frame on the window (seen
# through X Damage by bench/window/frame_watch), peak RSS (ru_maxrss from wait4, the figure
# /usr/bin/time -v prints). Medians of ROUNDS rounds. Both pick their window size from the
# screen; at 1920 x 1200 (QUILDOT_BENCH_SCREEN=1920x1200x24) both open 1600 x 1200, the largest.
# quildot_compose is quildot with the locale's Compose table named outright, as a user's own
# would be: what leaving the table out saves, on the US layout Xvfb has. Everything runs in a
# UTF-8 locale, where the table is the large one. The gate: the medians of the same-round ratios,
# mapped at most 1.0 and peak RSS at most 1.05 the floor's.
#   bench/window_startup.sh [build-dir] [rounds]   (--gl in $3 adds the GL-backed variants)
set -euo pipefail
build=$(realpath "${1:-build/default}")
rounds=${2:-11}
gl=${3:-}
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
watch=$build/bench/window/frame_watch
cd "$(mktemp -d)"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset XCOMPOSEFILE
declare -A command=(
    [quildot]="$build/quildot"
    [bare_sdl]="$build/bench/window/bare_sdl software"
    [quildot_compose]="env XCOMPOSEFILE=/usr/share/X11/locale/en_US.UTF-8/Compose $build/quildot"
)
order=(quildot bare_sdl quildot_compose)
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
printf '%-16s %12s %16s %12s\n' program mapped_ms first_frame_ms peak_rss_kb
for name in "${order[@]}"; do
    printf '%-16s %12s %16s %12s\n' "$name" "$(field "$name" mapped_ms)" \
        "$(field "$name" first_frame_ms)" "$(field "$name" max_rss_kb)"
done
awk -v a="$(field quildot first_frame_ms)" -v b="$(field bare_sdl first_frame_ms)" \
    -v c="$(field quildot max_rss_kb)" -v d="$(field bare_sdl max_rss_kb)" \
    'BEGIN { printf "quildot / bare_sdl: first frame %.2fx, peak RSS %.2fx (%d rounds)\n", a / b, c / d, '"$rounds"' }'
# The same figures as ratios within each round, and their medians.
paste -d' ' quildot.txt bare_sdl.txt quildot_compose.txt | awk '{
    for (i = 1; i < NF; i += 2) v[$i, ++seen[$i]] = $(i + 1)
    printf "%s %s %s\n", v["mapped_ms", 1] / v["mapped_ms", 2], v["max_rss_kb", 1] / v["max_rss_kb", 2], v["mapped_ms", 1] / v["mapped_ms", 3]
    delete v; delete seen
}' > ratios.txt
awk -v map="$(cut -d' ' -f1 ratios.txt | median)" -v rss="$(cut -d' ' -f2 ratios.txt | median)" \
    -v compose="$(cut -d' ' -f3 ratios.txt | median)" \
    'BEGIN { printf "same-round ratios: mapped %.3fx (gate 1.0) and peak RSS %.3fx (gate 1.05) the floor; with the Compose table left out quildot maps in %.2fx the time\n", map, rss, compose
             exit !(map <= 1.0 && rss <= 1.05) }'
