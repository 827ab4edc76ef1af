# Sourced by the window benchmarks: a private Xvfb (1280 x 1024, 24-bit, or the size in
# QUILDOT_BENCH_SCREEN, such as 1920x1200x24) for this run, its display in DISPLAY, stopped on
# exit.
start_xvfb() {
    local ready
    ready=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${QUILDOT_BENCH_SCREEN:-1280x1024x24}" -nolisten tcp 3> "$ready" \
        > /dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$ready" ] && break
        sleep 0.05
    done
    [ -s "$ready" ] || { echo "Xvfb did not start (apt-get install xvfb xdotool)" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$ready")"
    rm -f "$ready"
    unset WAYLAND_DISPLAY
    export SDL_AUDIODRIVER=dummy
    trap 'kill "$xvfb_pid" 2> /dev/null; wait "$xvfb_pid" 2> /dev/null' EXIT
}

# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
