#!/bin/bash
# Times `quildot-pic thumbnail` of a 30 x 30 picture at the sizes file managers ask for (128,
# 256, 512) against `quildot-pic export` of the same picture eight times its size, each as a
# whole process: medians of 7 rounds of 51 runs, the commands alternating within each round,
# and the ratio of the medians of each round. Fails when a thumbnail takes more than twice the
# export.
#   bench/thumbnail_timing.sh [path/to/quildot-pic]
set -euo pipefail
bin=$(realpath "${1:-build/default/src/pic/quildot-pic}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - "$bin" <<'PY'
import random, statistics, struct, subprocess, sys, time
binary = sys.argv[1]
random.seed(30)
b = bytearray((900 + 1) * 128 + 2)  # a 30 x 30 picture of random colours, the bytes of a Save
b[0:2] = b[128:130] = struct.pack("<h", 30)
for i in range(900):
    b[(i + 2) * 128:(i + 2) * 128 + 2] = struct.pack("<h", random.randrange(256))
open("PIC", "wb").write(b)

commands = {"export x8": [binary, "export", "PIC", "-o", "e.png", "--scale", "8"]}
for size in (128, 256, 512):
    commands["thumbnail %d" % size] = [binary, "thumbnail", "-s", str(size), "PIC", "t.png"]

def once(args):
    t = time.perf_counter()
    subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t

rounds = {name: [] for name in commands}
for _ in range(7):
    times = {name: [] for name in commands}
    for _ in range(51):
        for name, args in commands.items():
            times[name].append(once(args))
    for name in commands:
        rounds[name].append(statistics.median(times[name]))
print("whole process, medians of 7 rounds of 51 runs:")
worst = 0.0
for name in commands:
    ratio = statistics.median(r / e for r, e in zip(rounds[name], rounds["export x8"]))
    worst = max(worst, ratio) if name != "export x8" else worst
    print("  %-14s %6.0f us   x%.2f the export" % (name, statistics.median(rounds[name]) * 1e6, ratio))
if worst > 2.0:
    sys.exit("a thumbnail takes x%.2f the export, more than x2" % worst)
PY
