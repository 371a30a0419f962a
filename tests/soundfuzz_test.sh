#!/bin/bash
# Replays the decoder fuzzer's corpus: every input in tests/fuzz/corpus runs
# once through libmad and the soundtrack's callbacks under AddressSanitizer
# and UBSan, built with clang beside the normal build.
#   bash soundfuzz_test.sh <zimbokvarri binary> <source dir>
set -euo pipefail
binary=$1
source_dir=$2
out=$(dirname "$binary")/fuzz
"$source_dir/tests/fuzz/build.sh" "$out"
"$out/sound_fuzz" "$source_dir"/tests/fuzz/corpus/*
