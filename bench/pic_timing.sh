#!/bin/bash
# Times quildot-pic as a whole process: info and export of one 30 x 30 picture (median of 101
# runs, beside /bin/true for what starting any process costs here), and N pictures (10,000)
# exported into one folder on every core against one core.
#   bench/pic_timing.sh [path/to/quildot-pic] [pictures] [folder for the images]
# The images go to a fresh folder inside the third argument (default: the temporary folder).
# With QUILDOT_PIC_BASELINE=path/to/another/quildot-pic, each single-picture figure is also
# timed against that build: 7 rounds of 51 runs, the two taking turns run by run, and the ratio
# of the round's medians (a same-round comparison, which a loaded machine does not skew).
set -euo pipefail
bin=$(realpath "${1:-build/default/src/pic/quildot-pic}")
count=${2:-10000}
work=$(mktemp -d)
out=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/quildot-pic-out.XXXXXX")
trap 'rm -rf "$work" "$out"' EXIT
cd "$work"

python3 - "$bin" "$count" "${QUILDOT_PIC_BASELINE:-}" <<'PY'
import os, random, statistics, struct, subprocess, sys, time
binary, count, baseline = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(30)
os.mkdir("pics")
for n in range(count):  # 30 x 30 pictures of random colours, the bytes of a Save
    b = bytearray((900 + 1) * 128 + 2)
    b[0:2] = b[128:130] = struct.pack("<h", 30)
    for i in range(900):
        b[(i + 2) * 128:(i + 2) * 128 + 2] = struct.pack("<h", random.randrange(256))
    open("pics/P%05d" % n, "wb").write(b)

def median_us(args):
    times = []
    for _ in range(101):
        t = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1e6

one = "pics/P00000"
print("whole process, median of 101 runs:")
print("  /bin/true                      %6.0f us" % median_us(["/bin/true"]))
print("  info of one 30 x 30            %6.0f us" % median_us([binary, "info", one]))
print("  export of one 30 x 30, x1      %6.0f us" % median_us([binary, "export", one, "-o", "one.png"]))
print("  export of one 30 x 30, x8      %6.0f us" % median_us(
    [binary, "export", one, "-o", "one.png", "--scale", "8"]))

def once(args):
    t = time.perf_counter()
    subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t

if baseline:
    print("against %s, same-round ratio of medians (7 rounds of 51 runs each, alternating):" % baseline)
    for label, rest in (("info", ["info", one]), ("export x1", ["export", one, "-o", "one.png"]),
                        ("export x8", ["export", one, "-o", "one.png", "--scale", "8"])):
        ratios = []
        for _ in range(7):
            ours, theirs = [], []
            for _ in range(51):
                ours.append(once([binary] + rest))
                theirs.append(once([baseline] + rest))
            ratios.append(statistics.median(ours) / statistics.median(theirs))
        ratios.sort()
        print("  %-10s %.3fx (rounds %.3f to %.3f)" % (label, statistics.median(ratios), ratios[0], ratios[-1]))
PY

cores=$(nproc)
batch() { # jobs -> "real_seconds cpu_seconds"
    rm -rf "${out:?}"/* 
    /usr/bin/time -f "%e %U %S" -o timing "$bin" export pics/* -o "$out/" --jobs "$1"
    [ "$(ls "$out" | wc -l)" -eq "$count" ] || { echo "not all $count written" >&2; exit 1; }
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' timing
}
read -r serial _ <<< "$(batch 1)"
read -r parallel parallelCpu <<< "$(batch "$cores")"
awk -v n="$count" -v c="$cores" -v s="$serial" -v p="$parallel" -v pc="$parallelCpu" \
    -v fs="$(stat -f -c %T "$out")" 'BEGIN {
    one = s / n
    ideal = n / c * one
    printf "%d pictures into one folder (%s): one core %.2f s (%.3f ms each); %d cores %.2f s, " \
           "%.0f%% of all cores busy\n", n, fs, s, one * 1000, c, p, 100 * pc / p / c
    printf "(files / cores) x one = %.3f s; all cores take %.2fx that\n", ideal, p / ideal
}'
