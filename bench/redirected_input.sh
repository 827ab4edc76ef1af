#!/bin/bash
# Keys through a pipe: 10 million key bytes of a painting script (draw mode on, the cursor
# sweeping the 25 x 25 canvas) piped into the real binary off-screen, against a bare loop of
# one-byte reads from the same kind of pipe fed the same way. Both run in every round, in turns
# (the editor first in odd rounds, the bare loop first in even ones), so that a machine busy with
# other work slows both alike; the gate is the median of each round's own ratio of the two, which
# holds on a loaded machine where milliseconds do not.
#   bench/redirected_input.sh [path/to/quildot] [path/to/bare_read]
#   ROUNDS=9 KEYS=3000000 MAX_RATIO=1.3 bench/redirected_input.sh
#   OPTIONS="--pointer --undo --record keys.rec" bench/redirected_input.sh   (the editor's options;
#   a file they name is made in the benchmark's own folder)
set -euo pipefail
bin=$(realpath "${1:-build/default/quildot}")
bare=$(realpath "${2:-build/default/bench/pipe/bare_read}")
keys=${KEYS:-10000000}
rounds=${ROUNDS:-7}
max_ratio=${MAX_RATIO:-1.3}
[ "$rounds" -ge 5 ] || { echo "ROUNDS must be at least 5" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
export QUILDOT_KEEP=0 # the painted picture is thrown away at the end; nothing to keep here

# The title key and draw mode on, then rows of 24 steps right, one down, 24 left, one down...
python3 - "$keys" > script <<'PY'
import sys
total = int(sys.argv[1])
row = b"M" * 24 + b"P" + b"K" * 24 + b"P"
sweep = row * 12 + b"H" * 24  # 24 rows down, then back to the top
body = bytearray(b"x\r")
while len(body) < total - 1:
    body += sweep
del body[total - 1:]
body += b"Q"
sys.stdout.buffer.write(body)
PY
[ "$(stat -c %s script)" -eq "$keys" ]

now() { date +%s%N; }
run_editor() {
    local t0 t1
    t0=$(now)
    # shellcheck disable=SC2086 # the options are words
    cat script | setsid -w "$bin" ${OPTIONS:-} > /dev/null
    t1=$(now)
    echo $((t1 - t0)) >> editor.times
}
run_bare() {
    local t0 t1 count
    t0=$(now)
    count=$(cat script | "$bare")
    t1=$(now)
    [ "$count" -eq "$keys" ]
    echo $((t1 - t0)) >> bare.times
}
for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        run_editor
        run_bare
    else
        run_bare
        run_editor
    fi
done
t0=$(now)
# shellcheck disable=SC2086
setsid -w "$bin" ${OPTIONS:-} < script > /dev/null
t1=$(now)
from_file=$((t1 - t0))

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
editor=$(median editor.times)
bare_median=$(median bare.times)
rate() { awk -v k="$keys" -v ns="$1" 'BEGIN { printf "%.2f", k / (ns / 1e9) / 1e6 }'; }
ratio=$(awk -v e="$editor" -v b="$bare_median" 'BEGIN { printf "%.2f", e / b }')
range=$(paste editor.times bare.times |
    awk '{ r = $1 / $2; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
         END { printf "%.2f-%.2f", lo, hi }')
[ -z "${OPTIONS:-}" ] || echo "options:          $OPTIONS"
echo "editor, pipe:     $(rate "$editor") M keys/s ($((editor / 1000000)) ms for $keys keys, median of $rounds)"
echo "bare read, pipe:  $(rate "$bare_median") M keys/s ($((bare_median / 1000000)) ms)"
paste editor.times bare.times | awk '{ printf "%.4f\n", $1 / $2 }' > ratios
round_ratio=$(sort -n ratios | awk '{ v[NR] = $1 }
    END { printf "%.2f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "editor / bare:    $round_ratio (median of the rounds' own ratios; single rounds $range; ratio of the medians $ratio)"
echo "per key:          $(((editor - bare_median) / keys)) ns of the editor's own beyond the $((bare_median / keys)) ns of a read"
echo "editor, file:     $(rate "$from_file") M keys/s (read ahead)"
awk -v r="$round_ratio" -v m="$max_ratio" 'BEGIN { exit !(r <= m) }' ||
    { echo "FAILED: the editor takes more than $max_ratio times the bare loop" >&2; exit 1; }
