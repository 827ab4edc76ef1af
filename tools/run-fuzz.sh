#!/bin/sh
# Builds the libFuzzer targets (the fuzz preset, clang) and runs every one of them for a while,
# in parallel, each from its corpus in fuzz/corpus/<target>/. New inputs and any crash go into a
# scratch folder, never into the repository; a crash ends the script with status 1 after its log.
#   tools/run-fuzz.sh              20 seconds each
#   FUZZ_SECONDS=600 tools/run-fuzz.sh
set -eu

cd "$(dirname "$0")/.."
top=$(pwd)
seconds=${FUZZ_SECONDS:-20}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quildot-fuzz-XXXXXX")
echo "Fuzzing for ${seconds} s each; findings in $scratch"

targets=""
for binary in build/fuzz/fuzz/*; do
    [ -f "$binary" ] && [ -x "$binary" ] || continue
    targets="$targets $(basename "$binary")"
done
[ -n "$targets" ] || { echo "no fuzz targets built" >&2; exit 1; }

# The longest input a target is given. The picture targets take whole picture files: 31 x 31
# cells, the most a file may say, are 123,138 bytes, so they get 128 KiB (libFuzzer's own cap
# would be 4 KiB, 32 records); the others keep that.
max_len() {
    case $1 in
    load_fuzz | picture_codec_fuzz | pixbuf_loader_fuzz) echo 131072 ;;
    *) echo 4096 ;;
    esac
}

# A replay writes nothing, wherever its recording saves: the escape seed saves over a file three
# folders up of another case, from the root and one folder up. Run once with its own temporary
# folder three levels below that file, nothing may change there.
escape="$scratch/escape"
mkdir -p "$escape/a/b"
printf 'keep\n' >"$escape/esc.txt"
rm -f /tmp/QFUZZESC
(cd "$escape/a" && TMPDIR="$escape/a/b" "$top/build/fuzz/fuzz/recording_fuzz" \
    "$top/fuzz/corpus/recording_fuzz/escape" >"$escape/log" 2>&1) || {
    cat "$escape/log" >&2
    exit 1
}
if [ "$(cat "$escape/esc.txt")" != keep ] || [ -e /tmp/QFUZZESC ] ||
    [ "$(cd "$escape" && find . | sort | tr '\n' ' ')" != ". ./a ./a/b ./esc.txt ./log " ]; then
    echo "recording_fuzz: FAILED: a replay wrote outside its folder:" >&2
    (cd "$escape" && find . -type f) >&2
    exit 1
fi
echo "recording_fuzz: a recording that saves outside its folder writes nothing"

# Every target at once: each takes one core, and they are few.
pids=""
for target in $targets; do
    mkdir -p "$scratch/$target/new" "$scratch/$target/work" "$scratch/$target/tmp"
    seeds="$top/fuzz/corpus/$target"
    [ -d "$seeds" ] || seeds=""
    # The working folder is the scratch one: a target may write files where it runs. Its
    # temporary folder too, which must be empty again when the target ends.
    (
        cd "$scratch/$target/work"
        # shellcheck disable=SC2086
        TMPDIR="$scratch/$target/tmp" "$top/build/fuzz/fuzz/$target" -max_total_time="$seconds" \
            -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$scratch/$target/" -print_final_stats=1 \
            "$scratch/$target/new" $seeds >"$scratch/$target/log" 2>&1
    ) &
    pids="$pids $!:$target"
done

failed=0
for entry in $pids; do
    pid=${entry%%:*}
    target=${entry#*:}
    if wait "$pid"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$target/log" | grep -o '[0-9]*$' || true)
        cover=$(grep -o 'cov: [0-9]*' "$scratch/$target/log" | tail -n 1 || true)
        echo "$target: ${runs:-?} runs, ${cover:-cov: ?}, no crash"
        if [ -n "$(ls -A "$scratch/$target/tmp")" ]; then
            failed=1
            echo "$target: FAILED: left in its temporary folder: $(ls -A "$scratch/$target/tmp")" >&2
        fi
    else
        failed=1
        echo "$target: FAILED" >&2
        tail -n 40 "$scratch/$target/log" >&2
    fi
done
[ "$failed" -eq 0 ] || exit 1
rm -rf "$scratch"
