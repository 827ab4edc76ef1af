#!/bin/sh
# Counts the system calls that one Save and one Load of a 30 x 30 picture (902 records each)
# make on the picture file, at the record layer. One pwrite64 per put and one pread64 per get is
# the floor. Prints strace's summary of the whole run, then the calls that name the file.
# Usage: bench/record_file_syscalls.sh [path/to/quildot_bench]
set -eu
bench=${1:-build/default/bench/quildot_bench}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
strace -f -c -o "$log" "$bench" --benchmark_filter=oneSaveAndLoad >/dev/null 2>&1
echo "== whole run (strace -c -f), including the benchmark library =="
cat "$log"
# -y shows the path behind each descriptor, so the calls on the picture file can be picked out.
strace -f -y -o "$log" "$bench" --benchmark_filter=oneSaveAndLoad >/dev/null 2>&1
echo "== calls on the picture file (strace -f -y) =="
grep -E '/PIC[">]' "$log" | sed -E 's/^[0-9]+ +//; s/\(.*//' | sort | uniq -c | sort -rn
