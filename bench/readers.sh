#!/bin/sh
# The readers for other programs against those libraries' own PNG readers: a 30 x 30 picture read
# from a file through gdk-pixbuf (the loader) and through Qt 5 and Qt 6 (the image plugins), and
# the same picture exported as PNG read by each library's own reader. Prints the medians of
# several rounds and their ratio; fails when the picture takes more than 1.5 times the PNG.
#   bench/readers.sh [BUILD_DIR]     (build/default by default)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/default}
status=0
for bench in quildot_pixbuf_bench qt5/quildot_qt5_bench qt6/quildot_qt6_bench; do
    binary="$build/bench/readers/$bench"
    [ -x "$binary" ] || { echo "$bench: not built"; status=1; continue; }
    "$binary" --benchmark_filter=fromFile --benchmark_repetitions=9 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="$(basename "$bench" _bench | sed 's/^quildot_//')" '
            /picture_median/ {picture = $4}
            /png_median/ {png = $4}
            END {
                ratio = picture / png
                printf "%s: picture %.1f us, PNG %.1f us, ratio %.2f (at most 1.5)\n",
                    name, picture / 1000, png / 1000, ratio
                exit ratio > 1.5
            }' || status=1
done
exit $status
