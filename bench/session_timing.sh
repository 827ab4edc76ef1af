#!/bin/bash
# Times the real binary off-screen: start-up to the title and out, a million key bytes through
# redirected input, and the CPU used while it waits for a key.
#   bench/session_timing.sh [path/to/quildot]
set -euo pipefail
bin=${1:-build/default/quildot}
bin=$(realpath "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY

now() { date +%s%N; }

# Start-up: exec to exit for printf 'xq' | quildot, median of 31 runs.
times=()
for _ in $(seq 31); do
    t0=$(now)
    printf 'xq' | setsid -w "$bin" > /dev/null
    t1=$(now)
    times+=($(( (t1 - t0) / 1000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 16p)
echo "start-up, printf 'xq' | quildot: median ${median} us over 31 runs"

# A million keys that do nothing.
head -c 1000000 /dev/zero | tr '\0' x > keys
printf 'q' >> keys
for how in file pipe; do
    t0=$(now)
    if [ $how = file ]; then setsid -w "$bin" < keys > /dev/null; else cat keys | setsid -w "$bin" > /dev/null; fi
    t1=$(now)
    us=$(( (t1 - t0) / 1000 ))
    echo "1,000,000 keys from a $how: ${us} us, $(( 1000000 * 1000000 / us )) keys/s"
done

# A million painting moves: draw mode on, then right and left across the picture.
{ printf 'x\r'; for _ in $(seq 20000); do printf 'MMMMMMMMMMMMMMMMMMMMMMMMMKKKKKKKKKKKKKKKKKKKKKKKKK'; done; printf q; } > moves
t0=$(now)
setsid -w "$bin" < moves > /dev/null
t1=$(now)
us=$(( (t1 - t0) / 1000 ))
echo "1,000,000 painting moves from a file: ${us} us, $(( 1000000 * 1000000 / us )) moves/s"

# Idle: blocked in its wait for a key, 10 s.
ticks=$(getconf CLK_TCK)
{ sleep 12; printf q; } | { printf x; cat; } | setsid "$bin" > /dev/null &
sleep 1
pid=$(pgrep -n -f "^$bin$" || true)
if [ -n "$pid" ]; then
    read -r -a a < "/proc/$pid/stat"
    before=$(( a[13] + a[14] ))
    sleep 10
    read -r -a a < "/proc/$pid/stat"
    after=$(( a[13] + a[14] ))
    echo "idle for 10 s: $(( (after - before) * 1000 / ticks )) ms of CPU"
fi
wait
