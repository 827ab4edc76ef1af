#!/bin/bash
# What --record costs the editor: 1 M keys of a painting script (draw mode on, the cursor sweeping
# the 25 x 25 canvas) from a file into the real binary off-screen, with and without --record, in
# alternating rounds, each timed by the CPU time it took. Prints the medians and the ratios, and
# fails when recording costs more than 5 % (the median of the rounds' own ratios over 1.05).
#   bench/record_cost.sh [path/to/quildot] [rounds]
set -euo pipefail
bin=$(realpath "${1:-build/default/quildot}")
rounds=${2:-31}
keys=1000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
export QUILDOT_KEEP=0

python3 - "$keys" > script <<'PY'
import sys
total = int(sys.argv[1])
row = b"M" * 24 + b"P" + b"K" * 24 + b"P"
sweep = row * 12 + b"H" * 24
body = bytearray(b"x\r")
while len(body) < total - 1:
    body += sweep
del body[total - 1:]
body += b"Q"
sys.stdout.buffer.write(body)
PY

python3 - "$bin" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time
binary, rounds = sys.argv[1], int(sys.argv[2])
def run(extra):
    """The CPU time (user and system) the editor took: on a shared machine it varies far less
    than the time on the clock, which includes waiting for a core."""
    if os.path.exists("rec.txt"):
        os.remove("rec.txt")  # each recording a new file, as a first --record makes it
    with open("script", "rb") as keys:
        child = subprocess.Popen(["setsid", "-w", binary, *extra], stdin=keys,
                                 stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        if status != 0:
            sys.exit("the editor ended with status %d" % status)
        return usage.ru_utime + usage.ru_stime
plain, recorded = [], []
for i in range(rounds):
    # Alternating which goes first, so neither always runs on a warmer machine.
    order = [("plain", []), ("recorded", ["--record", "rec.txt"])]
    if i % 2:
        order.reverse()
    for name, extra in order:
        (plain if name == "plain" else recorded).append(run(extra))
last = open("rec.txt", "rb").read().splitlines()[-1].split()
if last[0] != b"end" or int(last[2]) != 1000000:
    sys.exit("the recording does not end with 1,000,000 keys counted: %r" % last)
p, r = statistics.median(plain), statistics.median(recorded)
ratio = r / p
# The gate is the ratio within each round, the two runs side by side: on a shared machine the
# load moves between rounds, and the ratio of the two medians moves with it (1.02 to 1.17 in
# three runs of one build).
paired = statistics.median(b / a for a, b in zip(plain, recorded))
print("without --record: median %.1f ms of CPU time over %d rounds" % (p * 1000, rounds))
print("with --record:    median %.1f ms (%.1f MB recording)" % (r * 1000,
                                                                 os.path.getsize("rec.txt") / 1e6))
print("ratio:            %.3f within each round (median; at most 1.05); of the medians: %.3f"
      % (paired, ratio))
if paired > 1.05:
    sys.exit("FAILED: recording costs more than 5 %")
PY
