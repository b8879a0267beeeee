#!/bin/sh
# Runs the tovrik package's postinst and postrm as dpkg would, but with every
# command they call replaced by a stand-in that records its arguments and
# answers as told (PATH holds the stand-ins alone, so nothing on the machine
# is changed: no group, no mode, no capability).
#   maintainer_scripts_test.sh DEBS_DIR WORK_DIR
set -eu
debs=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/DEBIAN"
dpkg-deb -e "$(find "$debs" -maxdepth 1 -name 'tovrik_*.deb')" "$work/DEBIAN"
log=$work/calls
status=0

# Each stand-in logs "name args" and answers from the environment:
#   GROUP_EXISTS=1, OVERRIDE="<owner> <group> <mode>" (for every program),
#   MODE (what stat prints), SETCAP_FAILS=1.
stand_in() {
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n%s\n' "$1" "$log" "$2" >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}
stand_in getent '[ "${GROUP_EXISTS:-0}" = 1 ]'
stand_in addgroup 'exit 0'
stand_in dpkg-statoverride 'if [ "$1" = --list ]; then [ -n "${OVERRIDE:-}" ] || exit 1; echo "$OVERRIDE $2"; fi'
stand_in stat 'echo "${MODE:-750}"'
stand_in setcap '[ "${SETCAP_FAILS:-0}" != 1 ]'
stand_in systemd-tmpfiles 'exit 0'

# run SCRIPT ARG EXPECTED_CALLS [VAR=value...]: the script ends with 0 and
# makes exactly these calls (one a line).
run() {
    script=$1 arg=$2 expected=$3
    shift 3
    : >"$log"
    if ! env -i PATH="$work/bin" "$@" /bin/sh -e "$work/DEBIAN/$script" "$arg" \
        >"$work/out" 2>"$work/err"; then
        echo "$script $arg ($*) failed: $(cat "$work/err")" >&2
        status=1
        return
    fi
    if [ "$(cat "$log")" != "$(printf '%b' "$expected")" ]; then
        echo "$script $arg ($*) made these calls:" >&2
        sed 's/^/  /' "$log" >&2
        echo "expected:" >&2
        printf '%b\n' "$expected" | sed 's/^/  /' >&2
        status=1
    fi
}
both=/usr/bin/tovrik-test\ /usr/bin/tovrik-io

# A first install: the group, the modes and the capability, the folder.
fresh="getent group tovrik\naddgroup --system --quiet tovrik"
for p in $both; do
    fresh="$fresh\ndpkg-statoverride --list $p\ndpkg-statoverride --update --add root tovrik 0750 $p"
    fresh="$fresh\nstat -c %a $p\nsetcap cap_sys_rawio+ep $p"
done
fresh="$fresh\nsystemd-tmpfiles --create tovrik.conf"
run postinst configure "$fresh"

# An upgrade with the group there and the modes already set.
again="getent group tovrik"
for p in $both; do
    again="$again\ndpkg-statoverride --list $p\nstat -c %a $p\nsetcap cap_sys_rawio+ep $p"
done
again="$again\nsystemd-tmpfiles --create tovrik.conf"
run postinst configure "$again" GROUP_EXISTS=1 OVERRIDE="root tovrik 0750"

# An administrator's mode that lets everyone run them: kept, and no
# capability given, with a word why.
open_mode="getent group tovrik"
for p in $both; do
    open_mode="$open_mode\ndpkg-statoverride --list $p\nstat -c %a $p"
done
open_mode="$open_mode\nsystemd-tmpfiles --create tovrik.conf"
run postinst configure "$open_mode" GROUP_EXISTS=1 OVERRIDE="root root 0755" MODE=755
grep -q "lets every user run it; not giving it cap_sys_rawio" "$work/err" ||
    { echo "no word on the open mode: $(cat "$work/err")" >&2; status=1; }

# A file system without extended attributes: the install goes on, with a word.
run postinst configure "$again" GROUP_EXISTS=1 OVERRIDE="root tovrik 0750" SETCAP_FAILS=1
grep -q "cannot give /usr/bin/tovrik-test the capability" "$work/err" ||
    { echo "no word on the failed setcap: $(cat "$work/err")" >&2; status=1; }

# Nothing to do on the other calls.
run postinst abort-upgrade ""
run postrm remove ""

# A purge drops the package's own modes and leaves an administrator's.
purge=""
for p in $both; do
    purge="$purge${purge:+\n}dpkg-statoverride --list $p\ndpkg-statoverride --remove $p"
done
run postrm purge "$purge" OVERRIDE="root tovrik 0750"
run postrm purge "dpkg-statoverride --list /usr/bin/tovrik-test\ndpkg-statoverride --list /usr/bin/tovrik-io" OVERRIDE="root lab 0750"
exit $status
