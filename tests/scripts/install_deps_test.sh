#!/bin/sh
# scripts/install-deps on lists of the test's own, with a stand-in apt-get
# that notes its calls (the real dpkg-query says what is installed): only
# the named lists, only what is missing, a list that does not exist refused
# with one line and status 2, and apt-get update tried again while the
# package lists are locked, with one line saying so.
#   install_deps_test.sh SOURCE_DIR
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts/deps" "$work/bin"
cp "$1/scripts/install-deps" "$work/scripts/"
# dpkg is installed wherever this runs; the other name never is.
printf '# a comment\ndpkg   # installed\nno-such-package-of-tovrik\n' >"$work/scripts/deps/one.txt"
printf 'dpkg\n' >"$work/scripts/deps/two.txt"
cat >"$work/bin/apt-get" <<'STAND_IN'
#!/bin/sh
# update fails as a locked apt-get does while $LOCKED_TIMES counts down.
echo "$*" >>"$APT_CALLS"
case " $* " in
*" update "*)
    left=$(cat "$LOCKED_TIMES" 2>/dev/null || echo 0)
    if [ "$left" -gt 0 ]; then
        echo $((left - 1)) >"$LOCKED_TIMES"
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
        exit 100
    fi
    ;;
esac
STAND_IN
chmod +x "$work/bin/apt-get"
export PATH="$work/bin:$PATH" APT_CALLS="$work/calls" LOCKED_TIMES="$work/locked"
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
deps=$work/scripts/install-deps

: >"$APT_CALLS"
sh "$deps" two >"$work/out" 2>&1 || fail "two: status $?"
[ ! -s "$APT_CALLS" ] || fail "two: apt-get called although all is installed: $(cat "$APT_CALLS")"

: >"$APT_CALLS"
echo 2 >"$LOCKED_TIMES"
sh "$deps" one two >"$work/out" 2>&1 || fail "one two: status $?"
grep -q '^installing: no-such-package-of-tovrik$' "$work/out" || fail "one two said: $(cat "$work/out")"
[ "$(grep -c 'package lists are locked' "$work/out")" = 1 ] ||
    fail "one two: not one line about the locked lists: $(cat "$work/out")"
[ "$(grep -c '^update' "$APT_CALLS")" = 3 ] || fail "update not tried three times: $(cat "$APT_CALLS")"
tail -n 1 "$APT_CALLS" | grep -q -e '-o DPkg::Lock::Timeout=[0-9]* install -y -qq no-such-package-of-tovrik$' ||
    fail "install called as: $(tail -n 1 "$APT_CALLS")"

: >"$APT_CALLS"
if sh "$deps" one nope >"$work/out" 2>&1; then
    fail "a list that does not exist was taken"
else
    [ $? = 2 ] || fail "a list that does not exist: status not 2"
fi
[ "$(wc -l <"$work/out")" = 1 ] && grep -q "no list 'nope'" "$work/out" || fail "nope said: $(cat "$work/out")"
[ ! -s "$APT_CALLS" ] || fail "nope: apt-get called"

# Every list when none is named.
: >"$APT_CALLS"
sh "$deps" >"$work/out" 2>&1 || fail "all: status $?"
grep -q 'install .*no-such-package-of-tovrik' "$APT_CALLS" || fail "all: not installed: $(cat "$APT_CALLS")"
exit $status
