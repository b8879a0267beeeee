#!/bin/sh
# Runs the maintainer scripts of tovrik and python3-tovrik as dpkg would, with
# every command they call replaced by a stand-in that records its arguments
# and prints and exits as the real command does (PATH holds the stand-ins and
# links to sed and grep alone; DPKG_ROOT is a folder of the test's own; so
# nothing on the machine is changed: no group, no mode, no capability).
#   maintainer_scripts_test.sh DEBS_DIR WORK_DIR
set -eu
debs=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tovrik" "$work/python3-tovrik"
for package in tovrik python3-tovrik; do
    deb=$(find "$debs" -maxdepth 1 -name "${package}_*.deb")
    dpkg-deb -e "$deb" "$work/$package"
    # What `dpkg -L` prints: "/." then every folder and file.
    dpkg-deb -c "$deb" | awk '{print $6}' | sed -e 's|^\./$|/.|' -e 's|^\.||' -e 's|/$||' \
        >"$work/$package.list"
done
log=$work/calls
root=$work/root
overrides=$work/overrides
status=0
programs="/usr/bin/tovrik-test /usr/bin/tovrik-io"

# The stand-ins.  The environment tells them the machine:
#   GROUP_EXISTS=1; OVERRIDE="owner group mode" (as dpkg prints it) for
#   both programs; MODE (what stat prints); SETCAP_FAILS=1;
#   TMPFILES_FAILS=1; MISSING="cmd..." (not installed at all).
# stand_in NAME ANSWER [BEFORE]: logs "NAME args" (after BEFORE), then ANSWER.
stand_in() {
    printf '#!/bin/sh\n%s\necho "%s $*" >>"%s"\n%s\n' "${3:-}" "$1" "$log" "$2" >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}
make_stand_ins() {
    rm -rf "$work/bin"
    mkdir -p "$work/bin"
    ln -s "$(command -v sed)" "$work/bin/sed"
    ln -s "$(command -v grep)" "$work/bin/grep"
    stand_in getent '[ "${GROUP_EXISTS:-0}" = 1 ] || exit 2; echo "tovrik:x:996:"'
    stand_in addgroup 'exit 0'
    stand_in delgroup 'exit 0'
    # dpkg-statoverride keeps its lines in a file, as dpkg does.
    stand_in dpkg-statoverride "$(cat <<EOF
case \$1 in
--list)
    if [ -n "\${2:-}" ]; then grep " \$2\$" "$overrides" || exit 1; else [ -s "$overrides" ] && /bin/cat "$overrides" || exit 1; fi ;;
--update) echo "\$3 \$4 \$5 \$6" >>"$overrides" ;;
--remove) grep -v " \$2\$" "$overrides" >"$overrides.new" || true; /bin/mv "$overrides.new" "$overrides" ;;
esac
EOF
)"
    stand_in stat 'echo "${MODE:-750}"'
    stand_in setcap 'if [ "${SETCAP_FAILS:-0}" = 1 ]; then echo "Failed to set capabilities on file '\''$2'\'': Operation not supported" >&2; exit 1; fi'
    stand_in systemd-tmpfiles 'if [ "${TMPFILES_FAILS:-0}" = 1 ]; then echo "Failed to open file \"tovrik.conf\": No such file or directory" >&2; exit 1; fi; /bin/mkdir -p "${1#--root=}/run/tovrik"'
    stand_in install 'exit 0'
    stand_in rm 'exit 0'
    stand_in py3compile 'exit 0'
    stand_in pypy3compile 'exit 0'
    stand_in py3clean 'exit 0'
    stand_in dpkg '[ "$1" = -L ] && /bin/cat "'"$work"'/$2.list"'
    stand_in find 'exit 0'
    # Reads the pipe to its end first, so it logs after what feeds it.
    stand_in xargs 'exit 0' '/bin/cat >/dev/null'
    for missing in ${MISSING:-}; do
        rm -f "$work/bin/$missing"
    done
}

# run PACKAGE SCRIPT ARG EXPECTED_CALLS [VAR=value...]: the script ends with
# 0 and makes exactly these calls (one a line; @ROOT@ stands for DPKG_ROOT).
# EXPECTED_CALLS "FAILS" asks for a failing script instead.
run() {
    package=$1 script=$2 arg=$3 expected=$4
    shift 4
    : >"$log"
    rm -rf "$root"
    mkdir -p "$root/usr/bin" "$root/run"
    for program in $programs; do
        : >"$root$program"
    done
    : >"$overrides"
    for var; do
        case $var in
        OVERRIDE=*) for p in $programs; do echo "${var#OVERRIDE=} $p" >>"$overrides"; done ;;
        esac
    done
    (for var; do export "${var?}"; done && make_stand_ins)
    what="$package.$script $arg ($*)"
    if env -i PATH="$work/bin" DPKG_ROOT="$root" "$@" /bin/sh -e "$work/$package/$script" "$arg" \
        >"$work/out" 2>"$work/err"; then
        if [ "$expected" = FAILS ]; then
            echo "$what succeeded" >&2
            status=1
            return
        fi
    elif [ "$expected" != FAILS ]; then
        echo "$what failed: $(cat "$work/err")" >&2
        status=1
        return
    fi
    [ "$expected" = FAILS ] && return
    if [ "$(sed "s|$root|@ROOT@|g" "$log")" != "$(printf '%b' "$expected")" ]; then
        echo "$what made these calls:" >&2
        sed "s|$root|@ROOT@|g; s/^/  /" "$log" >&2
        echo "expected:" >&2
        printf '%b\n' "$expected" | sed 's/^/  /' >&2
        status=1
    fi
}
# says TEXT: the last run's stderr holds TEXT.
says() {
    grep -qF "$1" "$work/err" || { echo "$what: no '$1' in: $(cat "$work/err")" >&2; status=1; }
}
# left OVERRIDES: the override lines the machine is left with.
left() {
    [ "$(cat "$overrides")" = "$(printf '%b' "$1")" ] ||
        { echo "$what left the overrides: $(cat "$overrides")" >&2; status=1; }
}

tmpfiles="systemd-tmpfiles --root=@ROOT@ --create tovrik.conf"
# for_each TEMPLATE: TEMPLATE for each program, @P@ its path.
for_each() {
    for p in $programs; do
        printf '%s\\n' "$1" | sed "s|@P@|$p|g"
    done
}

# A first install: the group, the modes and the capability (permitted only),
# the folder made by systemd-tmpfiles.
fresh="getent group tovrik\naddgroup --system --quiet tovrik\n"
fresh="$fresh$(for_each 'dpkg-statoverride --list @P@\ndpkg-statoverride --update --add root tovrik 750 @P@\nstat -c %a @ROOT@@P@\nsetcap cap_sys_rawio=p @ROOT@@P@')"
fresh="$fresh$tmpfiles"
run tovrik postinst configure "$fresh"
left "$(for_each 'root tovrik 750 @P@')"

# An upgrade with the group there and the modes already set.
again="getent group tovrik\n$(for_each 'dpkg-statoverride --list @P@\nstat -c %a @ROOT@@P@\nsetcap cap_sys_rawio=p @ROOT@@P@')$tmpfiles"
run tovrik postinst configure "$again" GROUP_EXISTS=1 OVERRIDE="root tovrik 750"

# The mode decides: the capability goes only to a program that users outside
# root and the group cannot run (stat prints the mode without a leading 0).
no_cap="getent group tovrik\n$(for_each 'dpkg-statoverride --list @P@\nstat -c %a @ROOT@@P@')$tmpfiles"
for mode in 755 751 711 705 4751; do
    run tovrik postinst configure "$no_cap" GROUP_EXISTS=1 OVERRIDE="root root $mode" MODE=$mode
    says "/usr/bin/tovrik-test has mode $mode, which lets every user run it; not giving it cap_sys_rawio"
done
for mode in 750 754 710 700 4750; do
    run tovrik postinst configure "$again" GROUP_EXISTS=1 OVERRIDE="root tovrik $mode" MODE=$mode
done

# setcap failing or missing: the install goes on, with a word.
run tovrik postinst configure "$again" GROUP_EXISTS=1 OVERRIDE="root tovrik 750" SETCAP_FAILS=1
says "setcap could not give /usr/bin/tovrik-test the capability cap_sys_rawio"
no_setcap="getent group tovrik\n$(for_each 'dpkg-statoverride --list @P@\nstat -c %a @ROOT@@P@')$tmpfiles"
run tovrik postinst configure "$no_setcap" GROUP_EXISTS=1 OVERRIDE="root tovrik 750" MISSING=setcap
says "setcap is not installed (package libcap2-bin), so /usr/bin/tovrik-test gets no cap_sys_rawio"

# systemd-tmpfiles failing or missing: the install goes on and /run/tovrik
# is made by the postinst.
made="install -d -m 3770 -o root -g tovrik @ROOT@/run/tovrik\ninstall -m 0660 -o root -g tovrik /dev/null @ROOT@/run/tovrik/relay-state"
run tovrik postinst configure "$again\n$made" GROUP_EXISTS=1 OVERRIDE="root tovrik 750" TMPFILES_FAILS=1
says "tovrik: making /run/tovrik here"
no_tmpfiles="getent group tovrik\n$(for_each 'dpkg-statoverride --list @P@\nstat -c %a @ROOT@@P@\nsetcap cap_sys_rawio=p @ROOT@@P@')$made"
run tovrik postinst configure "$no_tmpfiles" GROUP_EXISTS=1 OVERRIDE="root tovrik 750" \
    MISSING=systemd-tmpfiles

# An upgrade or removal that failed and is rolled back: the folder again,
# nothing else; an unknown call fails.
for abort in abort-upgrade abort-remove abort-deconfigure; do
    run tovrik postinst $abort "$tmpfiles" GROUP_EXISTS=1 OVERRIDE="root tovrik 750"
done
run tovrik postinst triggered FAILS
run tovrik postrm no-such-call FAILS

# Nothing to do on the other calls of the postrm.
for call in remove upgrade failed-upgrade abort-install abort-upgrade disappear; do
    run tovrik postrm $call "" GROUP_EXISTS=1 OVERRIDE="root tovrik 750"
done

# A purge drops the package's own modes, whatever way dpkg prints them, the
# folder, and then the group; an administrator's own mode stays, and so does
# the group while an override names it (dpkg stops working otherwise).
purge="$(for_each 'dpkg-statoverride --list @P@\ndpkg-statoverride --remove @P@')rm -rf @ROOT@/run/tovrik\ndpkg-statoverride --list"
for ours in "root tovrik 750" "root tovrik 0750"; do
    run tovrik postrm purge "$purge\ngetent group tovrik\ndelgroup --system --quiet tovrik" \
        GROUP_EXISTS=1 OVERRIDE="$ours"
    left ""
done
kept="$(for_each 'dpkg-statoverride --list @P@')rm -rf @ROOT@/run/tovrik\ndpkg-statoverride --list"
run tovrik postrm purge "$kept\ngetent group tovrik\ndelgroup --system --quiet tovrik" \
    GROUP_EXISTS=1 OVERRIDE="root lab 750"
left "$(for_each 'root lab 750 @P@')"
run tovrik postrm purge "$kept" GROUP_EXISTS=1 OVERRIDE="root tovrik 755"
left "$(for_each 'root tovrik 755 @P@')"
says "keeping the group tovrik: dpkg-statoverride --list still names it"
run tovrik postrm purge "$purge\ngetent group tovrik" OVERRIDE="root tovrik 750"
run tovrik postrm purge "$purge\ngetent group tovrik" GROUP_EXISTS=1 OVERRIDE="root tovrik 750" \
    MISSING=delgroup
says "adduser is not installed: remove the group tovrik with groupdel"

# python3-tovrik: byte-compiled on configure where py3compile is (for the
# Pythons from 3.11 on, as X-Python3-Version says), its
# compiled files removed by py3clean, or without it each module's own in the
# module's __pycache__ and then the empty __pycache__ folders.
run python3-tovrik postinst configure "py3compile -p python3-tovrik -V 3.11-\npypy3compile -p python3-tovrik -V 3.11-"
run python3-tovrik postinst configure "" MISSING="py3compile pypy3compile"
run python3-tovrik prerm remove "py3clean -p python3-tovrik"
modules=$(grep '/tovrik/[^/]*\.py$' "$work/python3-tovrik.list")
[ -n "$modules" ] || { echo "python3-tovrik holds no module" >&2; status=1; }
cleaned="dpkg -L python3-tovrik"
for module in $modules; do
    cleaned="$cleaned\nrm $(dirname "$module")/__pycache__/$(basename "$module" .py).*"
done
cleaned="$cleaned\nfind /usr/lib/python3/dist-packages/ -type d -name __pycache__ -empty -print0"
cleaned="$cleaned\nxargs --null --no-run-if-empty rmdir"
run python3-tovrik prerm remove "$cleaned" MISSING=py3clean
exit $status
