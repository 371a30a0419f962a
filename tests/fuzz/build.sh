#!/bin/bash
# Builds the decoder-path fuzzer with clang's libFuzzer and sanitizers:
#   tests/fuzz/build.sh OUTDIR
# makes OUTDIR/sound_fuzz. It is built apart from the CMake project, which
# compiles with the system's g++; the sound module needs nothing but libmad
# and ALSA. Run a campaign with
#   OUTDIR/sound_fuzz -max_total_time=600 WORKDIR tests/fuzz/corpus
# and replay the committed corpus (as the tests do) with
#   OUTDIR/sound_fuzz tests/fuzz/corpus/*
set -euo pipefail
out=${1:?usage: build.sh OUTDIR}
src=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
# shellcheck disable=SC2046  # pkg-config's flags are separate words
clang++ -std=c++17 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/src/sound" $(pkg-config --cflags mad alsa) \
  "$src/src/sound/sound.cpp" "$src/tests/fuzz/sound_fuzz.cpp" \
  $(pkg-config --libs mad alsa) -o "$out/sound_fuzz"
