#!/usr/bin/env bash
# Fuzzes the image loader, the --info report and markup check, the viewer, the viewer's commands against the
# --info report, selfdoc-make's input path and the archive reader with
# libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
#
#   fuzz/run.sh [SECONDS]     each fuzzer for SECONDS (default 600)
#
# The corpus each fuzzer grows is kept in build-fuzz/corpus/; fuzz/corpus/
# holds the inputs kept for good (the tests replay them). A crash leaves its
# input in build-fuzz/crashes/ and stops the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=build-fuzz  # the fuzz preset's
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target fuzz_image_loader fuzz_report fuzz_viewer fuzz_commands fuzz_make_input fuzz_archives selfdoc-make >/dev/null

work=$build/corpus
targets=(image_loader report viewer commands make_input archives)
for t in "${targets[@]}"; do mkdir -p "$work/$t"; done
mkdir -p "$build/crashes"
for t in "${targets[@]}"; do
    [ -d "fuzz/corpus/$t" ] && cp -n fuzz/corpus/$t/* "$work/$t/" 2>/dev/null || true
done

# Seeds: our fixtures and the tour, as texts, as images, as viewer inputs
# (two length bytes, the text, then a key script) and as command inputs
# (two length bytes, a key script that pages, moves sideways, jumps to the
# labels and answers each command's key, then the image or the text).
seeds=(fuzz/seeds/*.txt examples/tour.txt)
n=0
for s in "${seeds[@]}"; do
    n=$((n + 1))
    cp "$s" "$work/make_input/seed-$n"
    ASAN_OPTIONS=detect_leaks=0 "$build/selfdoc-make" "$s" -o "$work/image_loader/seed-$n" --cp437 --title "Seed $n" 2>/dev/null
    cp "$work/image_loader/seed-$n" "$work/report/seed-$n"
    size=$(($(stat -c %s "$s") > 4000 ? 4000 : $(stat -c %s "$s")))
    {
        printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))"
        head -c "$size" "$s"
        printf '\x00\x00\x02\x00\x05\x00\x08\x00\x0c\x00fi\x15\x00\x10\x00\x14\x00\x0f\x001\x15\x00\x11\x00\x19\x00'
    } >"$work/viewer/seed-$n"
    keys='\x1a\x00\x02\x00\x06\x00\x06\x00\x08\x00\x14\x00\x09\x00\x14\x00\x0a\x00\x14\x00\x05\x00\x04\x00\x07\x00\x00\x00'
    { printf "$keys"; cat "$work/image_loader/seed-$n"; } >"$work/commands/seed-$n-image"
    { printf "$keys"; head -c 40000 "$s"; } >"$work/commands/seed-$n-text"
    # The image in each form a disk archive comes in, and in an archive
    # inside an archive.
    packing=$(mktemp -d)
    cp "$work/image_loader/seed-$n" "$packing/SEED.EXE"
    (cd "$packing" && zip -q seed.zip SEED.EXE && tar czf seed.tgz SEED.EXE seed.zip && tar cJf seed.txz SEED.EXE &&
        bzip2 -c SEED.EXE >seed.bz2 && zip -q nested.zip seed.tgz) 2>/dev/null || true
    for packed in seed.zip seed.tgz seed.txz seed.bz2 nested.zip; do
        [ -f "$packing/$packed" ] && cp "$packing/$packed" "$work/archives/seed-$n-$packed"
    done
    rm -rf "$packing"
done

status=0
for t in "${targets[@]}"; do
    echo "fuzz: $t for ${seconds}s"
    if ! "$build/fuzz_$t" "$work/$t" -max_total_time="$seconds" -max_len=70000 -timeout=20 \
        -artifact_prefix="$build/crashes/$t-" -print_final_stats=1 2>"$build/$t.log"; then
        echo "fuzz: $t found a fault; see $build/$t.log and $build/crashes/" >&2
        status=1
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss|cov:" "$build/$t.log" | tail -3
done
exit $status
