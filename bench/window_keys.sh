#!/bin/bash
# The window while it waits and while keys stream in, in a private Xvfb:
#  - CPU used over 10 s with the window open in the command loop and no key (/proc/PID/stat);
#  - a burst of 1,000 arrow keys in draw mode on a 30 x 30 grid (Right and Left in turn, each a
#    painting move), typed by xdotool as fast as it can: how long after the first key the last
#    frame reached the window, how long after the last key, and how many frames were shown
#    (X Damage reports on the window, counted from outside by bench/window/frame_watch).
#   bench/window_keys.sh [build-dir] [rounds]
set -euo pipefail
build=$(realpath "${1:-build/default}")
rounds=${2:-3}
source "$(dirname "$0")/window_xvfb.sh"
start_xvfb
watch=$build/bench/window/frame_watch
cd "$(mktemp -d)"
"$watch" idle 10 -- "$build/quildot"
for _ in $(seq "$rounds"); do
    "$watch" burst 1000 -- "$build/quildot"
done
