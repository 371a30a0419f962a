#!/bin/bash
# The Debian package as Debian's own checker sees it: lintian finds no
# error and no warning in it. What it tells beyond those (information,
# pedantic and experimental tags) is printed for the record. Skipped where
# lintian is not installed. usage: lintian_test.sh BINARY SOURCE-DIR
set -u
# shellcheck source=scriptlib.sh
. "$(dirname "${BASH_SOURCE[0]}")/scriptlib.sh"

if ! command -v lintian >/dev/null; then
    echo "skipped: lintian is not installed (tools/install-deps installs it)"
    exit 77
fi
make_package
echo "$(lintian --version) on $(basename "$DEB")"
# As root it asks to be told that this is meant.
root=()
[ "$(id -u)" = 0 ] && root=(--allow-root)
report=$(lintian "${root[@]}" --display-info --display-experimental --pedantic --tag-display-limit 0 "$DEB" 2>&1)
status=$?
[ -n "$report" ] && echo "$report"
faults=$(grep -E '^[EW]: ' <<<"$report")
[ -z "$faults" ] || fail "lintian finds errors or warnings"
[ "$status" = 0 ] || [ -n "$faults" ] || fail "lintian ended with status $status"

echo "lintian failures: $failures"
[ "$failures" = 0 ]
