#!/bin/bash
# Times quildot-pic as a whole process: info and export of one 30 x 30 picture (median of 101
# runs, beside /bin/true for what starting any process costs here), 300 pictures (each one cell
# from the last) exported to one animated GIF at --scale 1 and 16 (median of 21 runs, its peak
# memory, and its size against what gifsicle -O3 makes of it), and N pictures (10,000) exported
# into one folder on every core against one core.
#   bench/pic_timing.sh [path/to/quildot-pic] [pictures] [folder for the images]
# The images go to a fresh folder inside the third argument (default: the temporary folder).
# With QUILDOT_PIC_BASELINE=path/to/another/quildot-pic, each single-picture figure is also
# timed against that build: 7 rounds of 51 runs (of 11 for the animations), the two taking
# turns run by run, and the ratio of the round's medians (a same-round comparison, which a
# loaded machine does not skew).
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

os.mkdir("walk")
cells = [[0] * 30 for _ in range(30)]
for n in range(300):  # each picture one cell from the last
    cells[n * 7 % 30][n * 11 % 30] = n * 37 % 256
    b = bytearray((900 + 1) * 128 + 2)
    b[0:2] = b[128:130] = struct.pack("<h", 30)
    for i in range(900):
        b[(i + 2) * 128:(i + 2) * 128 + 2] = struct.pack("<h", cells[i // 30][i % 30])
    open("walk/W%03d" % n, "wb").write(b)
walk = sorted("walk/" + name for name in os.listdir("walk"))
animations = [("300 to a GIF, x%s" % k, ["export"] + walk + ["-o", "walk.gif", "--scale", k])
              for k in ("1", "16")]
for label, rest in animations:
    times = [once([binary] + rest) for _ in range(21)]
    peak = subprocess.run(["/usr/bin/time", "-f", "%M", binary] + rest, check=True,
                          capture_output=True, text=True).stderr.split()[-1]
    subprocess.run(["gifsicle", "--no-warnings", "-O3", "walk.gif", "-o", "o.gif"], check=True)
    print("  %-30s %6.1f ms, peak %.1f MB, %d bytes: x%.3f gifsicle -O3" % (
        label, statistics.median(times) * 1000, int(peak) / 1024, os.path.getsize("walk.gif"),
        os.path.getsize("walk.gif") / os.path.getsize("o.gif")))

if baseline:
    print("against %s, same-round ratio of medians (7 rounds of 51 runs each, alternating):" % baseline)
    for label, rest, runs in [("info", ["info", one], 51),
                              ("export x1", ["export", one, "-o", "one.png"], 51),
                              ("export x8", ["export", one, "-o", "one.png", "--scale", "8"], 51)] + [
                                  (label, rest, 11) for label, rest in animations]:
        ratios = []
        for _ in range(7):
            ours, theirs = [], []
            for _ in range(runs):
                ours.append(once([binary] + rest))
                theirs.append(once([baseline] + rest))
            ratios.append(statistics.median(ours) / statistics.median(theirs))
        ratios.sort()
        print("  %-20s %.3fx (rounds %.3f to %.3f)" % (label, statistics.median(ratios), ratios[0], ratios[-1]))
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
