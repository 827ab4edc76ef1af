#!/bin/bash
# quildot-pic timelapse of sessions at a person's pace (90 ms a key, 300 ms an Enter), draw mode
# on, the cursor sweeping the 25 x 25 canvas and painting every cell, a new colour every hundred
# keys: 1,000 keys (some 930 frames) and 10,000 at --scale 2, timed as the real binary on one
# core, two and all (median of 5 rounds; fails over 1 s on one core); their GIFs against what
# gifsicle -O3 makes of them (fails over 1.1 times that size); and the peak memory of 10,000 and
# 1,000,000 keys: the frames take the same however long the session, and the events are read from
# the recording's text as they are replayed: what the million add is that text, some 17 bytes a
# key here (fails over 24 bytes a key).
# With QUILDOT_PIC_BASELINE=path/to/another/quildot-pic, each session is also timed against that
# build, the two taking turns run by run: the ratio of the medians of each round, and their median.
#   bench/timelapse.sh [path/to/quildot-pic] [rounds]
set -euo pipefail
pic=$(realpath "${1:-build/default/src/pic/quildot-pic}")
rounds=${2:-5}
baseline=${QUILDOT_PIC_BASELINE:+$(realpath "$QUILDOT_PIC_BASELINE")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
M, K, P, H, ENTER = (77, 50), (75, 37), (80, 25), (72, 35), (13, 28)
row = [M] * 24 + [P] + [K] * 24 + [P]
sweep = row * 12 + [H] * 24
for count in (1000, 10000, 1000000):
    keys = [(120, 45), ENTER]
    colour, i = 15, 0
    while len(keys) < count - 1:
        keys.append(sweep[i % len(sweep)])
        i += 1
        if i % 97 == 0:  # C, the number, Enter
            colour = (colour * 7 + 3) % 256
            keys.append((67, 46))
            keys += [(ord(d), 11 if d == "0" else int(d) + 1) for d in str(colour)]
            keys.append(ENTER)
    keys = keys[:count - 1] + [(81, 16)]  # Q
    with open("s%d.rec" % count, "w") as out:
        out.write("quildot-recording 1\ninput terminal\noutput terminal\ndisplay shown\n")
        t = 0
        for c, s in keys:
            t += 300 if (c, s) == ENTER else 90
            out.write("k %d %d %d\n" % (t, c, s))
        out.write("end %d %d\n" % (t, len(keys)))
PY

/usr/bin/python3 - "$pic" "$rounds" "$baseline" <<'PY'
import os, statistics, subprocess, sys, time
from PIL import Image
pic, rounds, baseline = sys.argv[1], int(sys.argv[2]), sys.argv[3]
cpus = sorted(os.sched_getaffinity(0))
# One core, two, and every core this script may use, in turn within each round.
sets = {"1 core": cpus[:1], "2 cores": cpus[:2], "%d cores" % len(cpus): cpus}
failed = []

def run(binary, session, cores, out="t.gif"):
    start = time.perf_counter()
    subprocess.run([binary, "timelapse", session, "-o", out, "--scale", "2"], check=True,
                   preexec_fn=lambda: os.sched_setaffinity(0, cores))
    return time.perf_counter() - start

for keys in (1000, 10000):
    session = "s%d.rec" % keys
    times = {name: [] for name in sets}
    ratios = {name: [] for name in sets}
    for _ in range(rounds):
        for name, cores in sets.items():
            times[name].append(run(pic, session, cores))
            if baseline:
                ours, theirs = [], []
                for _ in range(5):
                    ours.append(run(pic, session, cores))
                    theirs.append(run(baseline, session, cores, "b.gif"))
                ratios[name].append(statistics.median(ours) / statistics.median(theirs))
    subprocess.run(["gifsicle", "--no-warnings", "-O3", "t.gif", "-o", "o.gif"], check=True)
    ours, theirs = os.path.getsize("t.gif"), os.path.getsize("o.gif")
    frames = Image.open("t.gif").n_frames
    medians = {name: statistics.median(t) for name, t in times.items()}
    print("timelapse, %d keys (%d frames), --scale 2: median of %d rounds: %s"
          % (keys, frames, rounds,
             ", ".join("%.0f ms on %s" % (m * 1000, name) for name, m in medians.items())))
    if baseline:
        print("  against %s: %s" % (baseline, ", ".join(
            "x%.2f on %s (rounds %.2f to %.2f)" % (statistics.median(r), name, min(r), max(r))
            for name, r in ratios.items())))
    print("  GIF: %.3f MB; gifsicle -O3 of it: %.3f MB; ratio %.3f (at most 1.1)"
          % (ours / 1e6, theirs / 1e6, ours / theirs))
    if medians["1 core"] > 1.0:
        failed.append("%d keys over 1 s on one core" % keys)
    if ours > 1.1 * theirs:
        failed.append("%d keys more than 1.1 times gifsicle's size" % keys)

def peak_kb(session):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", pic, "timelapse", session, "-o", "m.gif"],
                            check=True, capture_output=True, text=True)
    return int(result.stderr.split()[-1])

small, large = peak_kb("s10000.rec"), peak_kb("s1000000.rec")
perKey = (large - small) * 1024 / 990000
print("peak memory: %.1f MB for 10,000 keys, %.1f MB for 1,000,000: %.0f bytes a key more "
      "(the recording's text; at most 24)" % (small / 1024, large / 1024, perKey))
if perKey > 24:
    failed.append("memory grows with the session")
if failed:
    sys.exit("FAILED: " + ", ".join(failed))
PY
