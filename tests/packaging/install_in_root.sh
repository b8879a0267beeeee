#!/bin/sh
# Runs inside the throw-away root of install_test.sh, as root there: the
# previous build in /tmp/previous, this one in /tmp/current.  Installs,
# upgrades, removes and purges the four packages with apt-get and checks
# what each step leaves.  Never runs tovrik-test or tovrik-io (they may carry
# the capability).
set -eu
echo "install_in_root: started"
export DEBIAN_FRONTEND=noninteractive
packages="libtovrik1 libtovrik-dev tovrik python3-tovrik"
failures=0
fail() {
    echo "install_in_root: FAILED: $*"
    failures=$((failures + 1))
}
apt_get() {
    apt-get -q -y --no-install-recommends "$@" >/tmp/apt.log 2>&1 || {
        cat /tmp/apt.log
        fail "apt-get $*"
        return 1
    }
}

# installed VERSION: every package at that version, the group, the folder
# and, for the real-board programs, the modes the postinst gave them.
installed() {
    for package in $packages; do
        got=$(dpkg-query -W -f='${Version} ${db:Status-Abbrev}' "$package" 2>/dev/null || true)
        [ "$got" = "$1 ii " ] || fail "$package is '$got', expected $1 installed"
    done
    getent group tovrik >/dev/null || fail "no group tovrik"
    # No tmpfiles provider here (Recommends left out): the postinst made it.
    [ "$(stat -c '%a %U %G' /run/tovrik 2>/dev/null)" = "3770 root tovrik" ] ||
        fail "/run/tovrik is '$(stat -c '%a %U %G' /run/tovrik 2>&1)'"
    [ "$(stat -c '%a %U %G' /run/tovrik/relay-state 2>/dev/null)" = "660 root tovrik" ] ||
        fail "/run/tovrik/relay-state is '$(stat -c '%a %U %G' /run/tovrik/relay-state 2>&1)'"
    for program in /usr/bin/tovrik-test /usr/bin/tovrik-io; do
        [ -e "$program" ] || continue
        [ "$(dpkg-statoverride --list "$program")" = "root tovrik 750 $program" ] ||
            fail "override of $program: '$(dpkg-statoverride --list "$program")'"
        [ "$(stat -c '%a %U %G' "$program")" = "750 root tovrik" ] ||
            fail "$program is $(stat -c '%a %U %G' "$program")"
    done
    flags=$(pkg-config --cflags --libs tovrik-sim | sed 's/ *$//')
    [ "$flags" = "-ltovrik-sim" ] || fail "pkg-config --cflags --libs tovrik-sim: '$flags'"
    python3 -c 'import tovrik' || fail "python3 cannot import tovrik"
    ls /usr/lib/python3/dist-packages/tovrik/__pycache__/*.pyc >/dev/null 2>&1 ||
        fail "the module was not byte-compiled"
    tovrik-sim --version >/dev/null || fail "tovrik-sim --version"
}

# nothing_left: no override, no group, no file of the packages.
nothing_left() {
    overrides=$(dpkg-statoverride --list || true)
    [ -z "$overrides" ] || fail "overrides left: $overrides"
    getent group tovrik >/dev/null && fail "the group tovrik is left"
    left=$(find / -xdev \( -path /tmp -o -path /proc -o -path /sys -o -path /dev \) -prune -o \
        \( -name '*tovrik*' -print \) 2>/dev/null | grep -v '^/var/lib/dpkg/info/\|^/var/cache/apt/' || true)
    [ -z "$left" ] || fail "files left: $left"
    for package in $packages; do
        dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^i' &&
            fail "$package still installed"
    done
    [ ! -e /run/tovrik ] || fail "/run/tovrik is left"
}

apt_get update
previous=$(dpkg-deb -f /tmp/previous/tovrik_*.deb Version)
current=$(dpkg-deb -f /tmp/current/tovrik_*.deb Version)
echo "install_in_root: installing $previous"
apt_get install /tmp/previous/*.deb && installed "$previous"
echo "install_in_root: upgrading to $current"
apt_get install /tmp/current/*.deb && installed "$current"
echo "install_in_root: removing"
apt_get remove $packages
[ -z "$(find /usr -name '*tovrik*' 2>/dev/null)" ] || fail "files left after remove: $(find /usr -name '*tovrik*')"
# Packages without maintainer scripts are gone whole with the removal; the
# ones left with their configuration ("rc") are purged.
purge_left() {
    # shellcheck disable=SC2046
    apt_get purge $(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' $packages 2>/dev/null |
        sed -n 's/ rc *$//p')
}
echo "install_in_root: purging"
purge_left
nothing_left

# dpkg keeps working once the group is gone (an override naming it would stop
# every dpkg run).
delgroup --quiet tovrik 2>/dev/null || true
echo "install_in_root: installing again after delgroup tovrik"
apt_get install /tmp/current/*.deb && installed "$current"
apt_get purge $packages
nothing_left

if [ "$failures" -gt 0 ]; then
    echo "install_in_root: $failures failures"
    exit 1
fi
echo "install_in_root: passed"
