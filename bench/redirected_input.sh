#!/bin/bash
# Keys through a pipe: 10 million key bytes of a painting script (draw mode on, the cursor
# sweeping the 25 x 25 canvas) piped into the real binary off-screen, against a bare loop of
# one-byte reads from the same kind of pipe fed the same way, in the same run. Best of 3 each,
# taken in turn. Fails when the editor does under 3 M keys/s or takes more than 1.5 times as long
# as the bare loop.
#   bench/redirected_input.sh [path/to/quildot] [path/to/bare_read]
set -euo pipefail
bin=$(realpath "${1:-build/default/quildot}")
bare=$(realpath "${2:-build/default/bench/pipe/bare_read}")
keys=10000000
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
best_editor=""
best_bare=""
for _ in 1 2 3; do
    t0=$(now)
    cat script | setsid -w "$bin" > /dev/null
    t1=$(now)
    read_count=$(cat script | "$bare")
    t2=$(now)
    [ "$read_count" -eq "$keys" ]
    e=$((t1 - t0))
    b=$((t2 - t1))
    if [ -z "$best_editor" ] || [ "$e" -lt "$best_editor" ]; then best_editor=$e; fi
    if [ -z "$best_bare" ] || [ "$b" -lt "$best_bare" ]; then best_bare=$b; fi
done
t0=$(now)
setsid -w "$bin" < script > /dev/null
t1=$(now)
from_file=$((t1 - t0))

rate() { awk -v k="$keys" -v ns="$1" 'BEGIN { printf "%.2f", k / (ns / 1e9) / 1e6 }'; }
ratio=$(awk -v e="$best_editor" -v b="$best_bare" 'BEGIN { printf "%.2f", e / b }')
echo "editor, pipe:     $(rate "$best_editor") M keys/s ($((best_editor / 1000000)) ms for $keys keys)"
echo "bare read, pipe:  $(rate "$best_bare") M keys/s ($((best_bare / 1000000)) ms)"
echo "editor / bare:    $ratio"
echo "editor, file:     $(rate "$from_file") M keys/s (read ahead)"
awk -v k="$keys" -v b="$best_bare" 'BEGIN { exit !(k / (b / 1e9) < 3e6) }' &&
    echo "note: the bare loop itself stays under 3 M keys/s here: one read(2) of a byte costs $((best_bare / keys)) ns"
awk -v k="$keys" -v e="$best_editor" -v r="$ratio" \
    'BEGIN { exit !(k / (e / 1e9) >= 3e6 && r <= 1.5) }' ||
    { echo "FAILED: at least 3 M keys/s and at most 1.5 times the bare loop" >&2; exit 1; }
