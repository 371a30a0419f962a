# shellcheck shell=bash disable=SC2034  # the variables are for the scripts that source it
# Sourced first by the script tests, whose arguments are BINARY SOURCE-DIR:
# BIN and SRC from them, an empty scratch folder WORK (the working folder
# from here on) that goes at exit, `fail` counting the failures for the
# verdict each test prints last, `find_mount` and `make_package`.
BIN=$(readlink -f "$1")
SRC=$(readlink -f "$2")
WORK=$(mktemp -d)
cd "$WORK" || exit 1
trap 'cd /; rm -rf "$WORK"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Sets MOUNT to the command under which this process can mount a
# filesystem of its own (as root, or in a user namespace), or to nothing.
find_mount() {
    MOUNT=
    if unshare -m sh -c 'mount -t tmpfs tmpfs /mnt' 2>/dev/null; then MOUNT="unshare -m"
    elif unshare -rm sh -c 'mount -t tmpfs tmpfs /mnt' 2>/dev/null; then MOUNT="unshare -rm"
    fi
}

# Makes the Debian package of this build, as `cpack -G DEB` does, into
# $WORK/out (so that nothing is left in the build), and sets DEB to it;
# ends the test when it cannot.
make_package() {
    if ! cpack -G DEB --config "$(dirname "$BIN")/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1; then
        cat "$WORK/cpack.log"
        echo "FAIL: cpack -G DEB"
        exit 1
    fi
    version=$(sed -n 's/^project(zimbokvarri VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
    DEB="$WORK/out/zimbokvarri_${version}_$(dpkg --print-architecture).deb"
    [ -f "$DEB" ] || { ls "$WORK/out"; echo "FAIL: no $(basename "$DEB")"; exit 1; }
}
