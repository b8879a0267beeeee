#!/bin/sh
# Runs lintian, Debian's package checker, on the source package and the
# binary packages that build-debs built: no error and no warning may be left
# (what is accepted on purpose is overridden, with the reason, in
# debian/*.lintian-overrides; see debian/lintian.md).
# Exits 77 (skipped) where lintian is not installed.
#   lintian_test.sh DEBS_DIR
set -eu
debs=$1
if ! command -v lintian >/dev/null; then
    echo "lintian is not installed" >&2
    exit 77
fi
# shellcheck disable=SC2046
if ! lintian --fail-on error,warning --display-info --display-experimental \
    $(find "$debs" -maxdepth 1 \( -name '*.deb' -o -name '*.dsc' \) | sort) >"$debs/lintian.txt" 2>&1; then
    cat "$debs/lintian.txt" >&2
    exit 1
fi
grep -E '^[EWX]:' "$debs/lintian.txt" >&2 && exit 1
exit 0
