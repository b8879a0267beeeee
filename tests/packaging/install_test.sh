#!/bin/sh
# Installs the four packages into a throw-away Debian root that mmdebstrap
# builds from this machine's apt sources, as an administrator would: first
# the previous build (the same packages as version <upstream>-0), then an
# upgrade to this build, a removal and a purge, after which nothing of the
# package may be left (no override, no group, no file); then `delgroup
# tovrik` and a further apt-get install must work (install_in_root.sh does
# the work inside the root).  No program that carries the capability is run.
# Exits 77 (skipped), with a message, where mmdebstrap cannot make a root
# (not installed, no network to the mirrors, no root and no user namespaces).
#   install_test.sh DEBS_DIR WORK_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
debs=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)

if ! command -v mmdebstrap >/dev/null; then
    echo "skipped: mmdebstrap is not installed (make deps installs it)" >&2
    exit 77
fi

# This build, and the previous one: the same packages one Debian revision
# lower, so that the upgrade runs every maintainer script's upgrade case.
rm -rf "$work/current" "$work/previous" "$work/repack"
mkdir -p "$work/current" "$work/previous"
for deb in "$debs"/*.deb; do
    case $deb in *-dbgsym_*) continue ;; esac
    cp "$deb" "$work/current/"
    version=$(dpkg-deb -f "$deb" Version)
    previous=${version%-*}-0
    rm -rf "$work/repack"
    dpkg-deb -R "$deb" "$work/repack"
    sed -i -e "s/^Version: .*/Version: $previous/" \
        -e "s/(= $version)/(= $previous)/; s/(>= $version)/(>= $previous)/" \
        "$work/repack/DEBIAN/control"
    dpkg-deb --root-owner-group -b "$work/repack" "$work/previous/" >/dev/null
done
rm -rf "$work/repack"

# The Debian suite and sources this machine's apt uses.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")
set --
for sources in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$sources" ] && grep -q 'debian' "$sources" && set -- "$@" "$sources"
done
[ $# -gt 0 ] || set -- http://deb.debian.org/debian

log=$work/mmdebstrap.log
echo "building a $suite root with mmdebstrap from $*" >&2
if mmdebstrap --variant=apt --include=pkgconf,python3,adduser,libcap2-bin \
    --customize-hook="copy-in $work/previous $work/current $here/install_in_root.sh /tmp" \
    --customize-hook='chroot "$1" sh -eu /tmp/install_in_root.sh' \
    "$suite" /dev/null "$@" >"$log" 2>&1; then
    grep '^install_in_root: ' "$log" >&2 || true
    exit 0
fi
if ! grep -q '^install_in_root: started' "$log"; then
    echo "skipped: mmdebstrap could not make a root here:" >&2
    grep -E '^(E|W): |error|failed' "$log" | tail -n 5 >&2 || tail -n 5 "$log" >&2
    exit 77
fi
sed -n '/^install_in_root: started/,$p' "$log" >&2
exit 1
