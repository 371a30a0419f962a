#!/bin/bash
# The greetings' box field stepped by the browser's ODE (Debian's source
# built with emscripten by tools/build-web-deps, run here in node) against
# the desktop's libode: every box's place after every one of the scene's
# frames, compared by tests/boxfield_compare.py. The physics must be the
# same computation, bit for bit, until a box is made whose rotation differs
# in its last bits, because the two C libraries' sine and cosine (glibc's,
# emscripten's musl) round a few of the boxes' angles differently; from
# there the piles drift apart, by less than a still at 1920x1080 can show
# wherever a box is on the screen. How far, in world units and in pixels,
# is printed.
#
# Skipped (77) when the browser's ODE has not been built: run
# tools/build-web-deps first. ZIMBO_WEB_DEPS names another deps folder.
# shellcheck source=tests/scriptlib.sh
source "$(dirname "$0")/scriptlib.sh"

deps=${ZIMBO_WEB_DEPS:-$SRC/build-web/deps}
native=$(dirname "$BIN")/tests/boxfieldprobe
if [ ! -f "$deps/lib/libode.a" ]; then
    echo "SKIPPED: no ODE for the browser in $deps (run tools/build-web-deps)"
    exit 77
fi
for tool in em++ node python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is missing (tools/install-deps installs it)"
        exit 77
    fi
done

finish() {
    echo "boxfieldweb failures: $failures"
    exit $((failures > 0))
}

acorn=$(dpkg -L node-acorn 2>/dev/null | grep '/acorn/package\.json$' | head -n 1 || true)
if [ -n "$acorn" ]; then
    NODE_PATH=$(dirname "$(dirname "$acorn")")
    export NODE_PATH
fi

# The box field alone, with gl1 for the GL calls of its drawing (never
# made here), as the browser build compiles it (gl1 itself without the
# redirection); the WebAssembly inside the script, so that node loads it
# without fetching.
if ! ode_flags=$(PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig pkg-config --cflags --libs ode); then
    fail "no ode.pc in $deps/lib/pkgconfig"
    finish
fi
objects=()
for source in "$SRC"/src/gl1/*.cpp; do
    objects+=("$(basename "$source" .cpp).o")
    if ! em++ -std=c++17 -O2 -c "$source" -o "${objects[-1]}" 2>>build.log; then
        cat build.log
        fail "gl1 does not build with emscripten"
        finish
    fi
done
# shellcheck disable=SC2086  # the flags are words
if ! em++ -std=c++17 -O2 -DZIMBO_BOXFIELD_ALONE -include "$SRC/src/gl1/gl1redirect.h" \
    -I"$SRC/src/gl1" -I"$SRC/src/boxfield" -I"$SRC/src/render" -I"$SRC/src/trace" \
    "$SRC/tests/boxfield_probe.cpp" "$SRC/src/boxfield/boxfield.cpp" "${objects[@]}" $ode_flags \
    -sMAX_WEBGL_VERSION=2 -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 \
    -o probe.js 2>>build.log; then
    cat build.log
    fail "the box field does not build with emscripten"
    finish
fi

[ -x "$native" ] || fail "no native probe at $native"
"$native" >native.txt || fail "the native probe failed"
node probe.js >web.txt || fail "the WebAssembly probe failed in node"
python3 "$SRC/tests/boxfield_compare.py" native.txt web.txt || fail "the browser's box field is not the desktop's"
finish
