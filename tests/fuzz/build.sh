#!/bin/bash
# Builds the decoder-path fuzzer with clang's libFuzzer and sanitizers:
#   tests/fuzz/build.sh OUTDIR [LIBMAD_BUILD_DIR]
# makes OUTDIR/sound_fuzz. It is built apart from the CMake project, which
# compiles with the system's g++; the sound module needs nothing but libmad
# and ALSA. Replay the committed corpus (as the tests do) with
#   OUTDIR/sound_fuzz tests/fuzz/corpus/*
# and run a campaign with
#   OUTDIR/sound_fuzz -max_total_time=600 WORKDIR tests/fuzz/corpus
#
# The system's libmad carries no coverage instrumentation, so libFuzzer sees
# little of it; the fuzzer's guard page still catches any read past the
# input. For a guided campaign, name a libmad source tree configured and
# built with clang and CFLAGS="-fsanitize=fuzzer-no-link,address"
# (--disable-shared): its mad.h and .libs/libmad.a are used instead. The
# overread-* inputs of the corpus come from such a campaign on upstream
# libmad 0.15.1b, where each reads past the end of its input; the system's
# patched libmad must decode them without doing so.
set -euo pipefail
out=${1:?usage: build.sh OUTDIR [LIBMAD_BUILD_DIR]}
libmad=${2:-}
src=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
if [ -n "$libmad" ]; then
    mad_cflags="-I$libmad"
    mad_libs="$libmad/.libs/libmad.a"
else
    mad_cflags=$(pkg-config --cflags mad)
    mad_libs=$(pkg-config --libs mad)
fi
# shellcheck disable=SC2086  # the flags are separate words
clang++ -std=c++17 -g -O1 -Wall -Wextra -fno-omit-frame-pointer -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/src/sound" $mad_cflags $(pkg-config --cflags alsa) \
  "$src/src/sound/sound.cpp" "$src/src/sound/synth.cpp" "$src/tests/fuzz/sound_fuzz.cpp" \
  $mad_libs $(pkg-config --libs alsa) -o "$out/sound_fuzz"
