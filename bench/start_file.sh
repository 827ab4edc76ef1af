#!/bin/bash
# Times the real binary off-screen from exec to exit with a picture named at start: a name Load
# takes (8 characters, a dot and 3 more) against a long name with spaces and UTF-8, loaded by
# its own name. The same 30 x 30 picture; the runs alternate, and the figure is the median of
# each pair's own ratio, which the machine's moving load leaves alone.
#   bench/start_file.sh [path/to/quildot] [pairs]
set -euo pipefail
bin=$(realpath "${1:-build/default/quildot}")
pairs=${2:-61}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# A 30 x 30 picture as a Save writes it: height, width, then 900 cells, one per 128-byte record.
python3 - <<'PY'
import struct
values = [30, 30] + [(x * 7 + y) % 256 for y in range(30) for x in range(30)]
data = b"".join(struct.pack("<h", v) + bytes(126) for v in values)[:-126]
open("SPRITE.PIC", "wb").write(data)
open("Spaceship Hero \u2014 the long sketch, final.pic", "wb").write(data)
PY
short=SPRITE.PIC
long="Spaceship Hero — the long sketch, final.pic"

now() { date +%s%N; }
run() { printf 'xq' | setsid -w "$bin" -- "$1" > /dev/null; }
run "$short"
run "$long"

shorts=()
longs=()
ratios=()
for _ in $(seq "$pairs"); do
    t0=$(now)
    run "$short"
    t1=$(now)
    run "$long"
    t2=$(now)
    s=$(( (t1 - t0) / 1000 ))
    l=$(( (t2 - t1) / 1000 ))
    shorts+=("$s")
    longs+=("$l")
    ratios+=("$(( l * 10000 / s ))")
done
middle=$(( pairs / 2 + 1 ))
median() { printf '%s\n' "$@" | sort -n | sed -n "${middle}p"; }
ratio=$(median "${ratios[@]}")
echo "start with $short: median $(median "${shorts[@]}") us over $pairs runs"
echo "start with '$long': median $(median "${longs[@]}") us over $pairs runs"
echo "long name / 8.3 name: median ratio $(( ratio / 10000 )).$(printf '%04d' $(( ratio % 10000 )))"
[ "$ratio" -le 10500 ] || { echo "the long name costs more than 5%"; exit 1; }
