#!/bin/bash
# quildot-pic timelapse of a 10,000-key session at --scale 2: a person's pace (90 ms a key, 300 ms
# an Enter), draw mode on, the cursor sweeping the 25 x 25 canvas and painting every cell, a
# new colour every hundred keys. Times the real binary on one core, two and all (median of 5
# rounds; fails over 1 s on one core) and compares its GIF with what gifsicle -O3 makes of it
# (fails over 1.5 times that size).
#   bench/timelapse.sh [path/to/quildot-pic] [rounds]
set -euo pipefail
pic=$(realpath "${1:-build/default/src/pic/quildot-pic}")
rounds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - > session.rec <<'PY'
M, K, P, H, ENTER = (77, 50), (75, 37), (80, 25), (72, 35), (13, 28)
keys = [(120, 45), ENTER]
row = [M] * 24 + [P] + [K] * 24 + [P]
sweep = row * 12 + [H] * 24
colour, i = 15, 0
while len(keys) < 9999:
    keys.append(sweep[i % len(sweep)])
    i += 1
    if i % 97 == 0:  # C, the number, Enter
        colour = (colour * 7 + 3) % 256
        keys.append((67, 46))
        keys += [(ord(d), 11 if d == "0" else int(d) + 1) for d in str(colour)]
        keys.append(ENTER)
keys = keys[:9999] + [(81, 16)]  # Q
print("quildot-recording 1\ninput terminal\noutput terminal\ndisplay shown")
t = 0
for c, s in keys:
    t += 300 if (c, s) == ENTER else 90
    print("k %d %d %d" % (t, c, s))
print("end %d %d" % (t, len(keys)))
PY

python3 - "$pic" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time
pic, rounds = sys.argv[1], int(sys.argv[2])
cpus = sorted(os.sched_getaffinity(0))
# One core, two, and every core this script may use, in turn within each round.
sets = {"1 core": cpus[:1], "2 cores": cpus[:2], "%d cores" % len(cpus): cpus}
times = {name: [] for name in sets}
for _ in range(rounds):
    for name, cores in sets.items():
        start = time.perf_counter()
        subprocess.run([pic, "timelapse", "session.rec", "-o", "t.gif", "--scale", "2"],
                       check=True, preexec_fn=lambda cores=cores: os.sched_setaffinity(0, cores))
        times[name].append(time.perf_counter() - start)
subprocess.run(["gifsicle", "--no-warnings", "-O3", "t.gif", "-o", "o.gif"], check=True)
ours, theirs = os.path.getsize("t.gif"), os.path.getsize("o.gif")
medians = {name: statistics.median(t) for name, t in times.items()}
print("timelapse, 10,000 keys, --scale 2: median of %d rounds: %s (at most 1 s on one core)"
      % (rounds, ", ".join("%.0f ms on %s" % (m * 1000, name) for name, m in medians.items())))
print("GIF: %.2f MB; gifsicle -O3 of it: %.2f MB; ratio %.2f (at most 1.5)"
      % (ours / 1e6, theirs / 1e6, ours / theirs))
failed = []
if medians["1 core"] > 1.0:
    failed.append("over 1 s on one core")
if ours > 1.5 * theirs:
    failed.append("more than 1.5 times gifsicle's size")
if failed:
    sys.exit("FAILED: " + ", ".join(failed))
PY
