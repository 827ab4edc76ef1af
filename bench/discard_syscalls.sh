#!/bin/bash
# Counts the system calls of the real binary for discards: 10,000 N on an unchanged picture must
# add none to a run without them, apart from the write of the texts of each new canvas to
# standard output (the keys come from a regular file, read ahead, so reading them costs nothing
# either); 1,000 N each after a painted cell add one kept copy's calls per N. Fails when an
# unchanged discard makes a call.
#   bench/discard_syscalls.sh [path/to/quildot]
set -euo pipefail
bin=$(realpath "${1:-build/default/quildot}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY
export XDG_STATE_HOME="$work/state"

calls() { # the system calls the binary makes with $1 as standard input, but writes to its output
    strace -f -y -o log "$bin" < "$1" > /dev/null
    grep -Evc '^[0-9]+ +(write\(1<|\+\+\+|---)' log
}

repeat() { python3 -c "import sys; sys.stdout.write(sys.argv[1] + sys.argv[2] * int(sys.argv[3]) + 'Q')" "$@"; }
repeat "x" "" 0 > none
repeat "x" "N" 10000 > unchanged
repeat "x"$'\r' "MN" 1000 > changed # draw mode on; each M paints cell (1, 0), each N keeps it
base=$(calls none)
unchanged=$(calls unchanged)
changed=$(calls changed)
echo "no discard:                 $base system calls"
echo "10,000 unchanged discards:  $unchanged system calls ($((unchanged - base)) more)"
echo "1,000 changed discards:     $changed system calls, $(((changed - base) / 1000)) a kept copy"
echo "kept copies left:           $(find state -name '*.pic' | wc -l)"
[ "$unchanged" -eq "$base" ] || { echo "FAILED: a discard without changes made system calls" >&2; exit 1; }
