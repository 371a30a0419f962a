#!/bin/bash
# The Debian package as CPack makes it from this build: its metadata and
# the dependencies dpkg-shlibdeps found, its files (where, whose, which
# modes, their checksums), its changelog and copyright file, the program's
# hardening, and the program run from the unpacked package with nothing of
# the source tree around it.
# usage: package_test.sh BINARY SOURCE-DIR
set -u
# shellcheck source=scriptlib.sh
. "$(dirname "${BASH_SOURCE[0]}")/scriptlib.sh"

make_package
arch=$(dpkg --print-architecture)
echo "package: $(basename "$DEB"), $(stat -c %s "$DEB") bytes, installed size $(dpkg-deb -f "$DEB" Installed-Size) KiB"

# Metadata: the fields Debian's own packages fill in.
field() { dpkg-deb -f "$DEB" "$1"; }
while read -r name pattern; do
    value=$(field "$name")
    [[ "$value" =~ ^$pattern$ ]] || fail "$name is '$value', not /$pattern/"
done <<EOF_FIELDS
Package zimbokvarri
Version ${version//./\\.}
Architecture $arch
Section graphics
Priority optional
Maintainer [^<>]+\ <[^<>@ ]+@[^<>@ ]+>
Homepage https://[^ ]+
Recommends ffmpeg
EOF_FIELDS
description=$(field Description)
[ -n "$(head -n 1 <<<"$description")" ] || fail "no one-line summary"
[ "$(wc -l <<<"$description")" -gt 2 ] || fail "no long description"
long=$(awk 'length > 80' <<<"$description")
[ -z "$long" ] || fail "description lines over 80 columns: $long"
grep -qi "silent" <<<"$description" && fail "the description says the demo plays silently: $description"
grep -q "music of its own" <<<"$description" || fail "the description does not tell of the demo's own music"

# Dependencies: every library the program links, each one a package that
# is installed here, and nothing only needed for building or recording.
depends=$(field Depends)
echo "Depends: $depends"
for lib in 'libc6' 'libstdc\+\+6' 'libgl1' 'libegl1' 'libglut[0-9.]+' 'libpng16-16' \
           'libode[0-9]+' 'libmad0' 'libasound2' 'libx11-6'; do
    [[ ", $depends," =~ ,\ ${lib}[\ ,] ]] || fail "Depends lacks $lib"
done
read -r -a packages <<<"$(sed 's/ *([^)]*)//g; s/,/ /g' <<<"$depends")"
for package in "${packages[@]}"; do
    dpkg-query -W "$package" >/dev/null 2>&1 || fail "depends on $package, which is not an installed package here"
    [[ "$package" =~ -dev$|^ffmpeg$ ]] && fail "depends on $package"
done

# Contents: these files and no others, owned by root, with Debian's modes.
listing=$(dpkg-deb -c "$DEB")
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing" | sort)
expected=$(
    echo "-rwxr-xr-x root/root ./usr/bin/zimbokvarri"
    echo "lrwxrwxrwx root/root ./usr/libexec/xscreensaver/zimbokvarri"
    for file in applications/example.vuuk.zimbokvarri.desktop man/man1/zimbokvarri.1.gz \
                metainfo/example.vuuk.zimbokvarri.metainfo.xml doc/zimbokvarri/changelog.gz doc/zimbokvarri/copyright \
                xscreensaver/config/zimbokvarri.xml; do
        echo "-rw-r--r-- root/root ./usr/share/$file"
    done
    for size in 16 22 24 32 48 64 128 256; do
        echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x$size/apps/example.vuuk.zimbokvarri.png"
    done | sort)
expected=$(sort <<<"$expected")
[ "$files" = "$expected" ] || fail "contents differ: $(diff <(echo "$expected") <(echo "$files") | grep '^[<>]')"
odd=$(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' <<<"$listing")
[ -z "$odd" ] || fail "directories not root's 0755: $odd"

# Unpacked as dpkg would, the checksums hold and the program is stripped.
ROOT="$WORK/root"
dpkg-deb -x "$DEB" "$ROOT" && dpkg-deb -e "$DEB" "$WORK/control" || fail "dpkg-deb cannot unpack it"
(cd "$ROOT" && md5sum --quiet -c "$WORK/control/md5sums") || fail "md5sums do not match the files"
file -b "$ROOT/usr/bin/zimbokvarri" | grep -q ', stripped' || fail "the program is not stripped"
# xscreensaver's hack is the program, by a link that holds wherever the
# tree is unpacked.
[ "$(readlink "$ROOT/usr/libexec/xscreensaver/zimbokvarri")" = ../../bin/zimbokvarri ] ||
    fail "the xscreensaver hack links to $(readlink "$ROOT/usr/libexec/xscreensaver/zimbokvarri")"

# The changelog names this version and its maintainer, as dpkg reads it.
zcat "$ROOT/usr/share/doc/zimbokvarri/changelog.gz" >"$WORK/changelog" || fail "the changelog is no gzip file"
changes=$(dpkg-parsechangelog -l "$WORK/changelog" 2>&1) || fail "dpkg-parsechangelog: $changes"
[ "$(sed -n 's/^Version: //p' <<<"$changes")" = "$version" ] || fail "the changelog's version is not $version: $changes"
[ "$(sed -n 's/^Maintainer: //p' <<<"$changes")" = "$(field Maintainer)" ] || fail "the changelog's maintainer: $changes"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$ROOT/usr/share/doc/zimbokvarri/copyright" || fail "the copyright file is not in Debian's format"

# Hardened as Debian's programs are, in an optimised build: relocations
# read-only before main (RELRO, bind now), a stack protector, checked
# calls, position-independent. A build for the sanitizers is not.
cache=$(dirname "$BIN")/CMakeCache.txt
if grep -qE '^CMAKE_BUILD_TYPE:[A-Z]+=(Release|RelWithDebInfo|MinSizeRel)$' "$cache" &&
    ! grep -qE '^ZIMBO_(SANITIZE|LIBFUZZER):BOOL=ON$' "$cache"; then
    program=$ROOT/usr/bin/zimbokvarri
    readelf -lW "$program" | grep -q GNU_RELRO || fail "the program has no RELRO segment"
    readelf -dW "$program" | grep -Eq 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' || fail "the program does not bind now"
    readelf -dW "$program" | grep -q 'FLAGS_1.*PIE' || fail "the program is not position-independent"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
    grep -Eq ' __[a-z]+_chk' <<<"$symbols" || fail "the program calls no fortified functions"
    readelf -SW "$program" | grep -q '\.comment' && fail "the program keeps the compiler's .comment section"
else
    echo "not an optimised build: hardening not checked"
fi

# The unpacked program, run from an empty directory far from the source
# tree: it names its version, plays a few frames and leaves nothing behind.
mkdir "$WORK/run"
cd "$WORK/run" || exit 1
said=$("$ROOT/usr/bin/zimbokvarri" --version)
[ "$said" = "zimbokvarri $version" ] || fail "the unpacked program's --version says '$said'"
"$ROOT/usr/bin/zimbokvarri" --offscreen --last-frame=5 --trace=- >trace 2>err
status=$?
[ "$status" = 0 ] && [ ! -s err ] || fail "the unpacked program ran with status $status: $(cat err)"
[ "$(tail -n 1 trace)" = '{"frame":5,"event":"exit","status":0}' ] || fail "the run did not end at frame 5: $(tail -n 1 trace)"
rm trace err
[ -z "$(ls -A)" ] || fail "the run left files behind: $(ls -A)"

echo "package failures: $failures"
[ "$failures" = 0 ]
