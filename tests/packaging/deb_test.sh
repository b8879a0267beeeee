#!/bin/sh
# Checks the Debian packages that build-debs built: each package's files and
# links against contents/<package> (mode and path as dpkg-deb -c shows them,
# folders left out, @MULTIARCH@ for the multiarch folder, @VERSION@ for the
# project's version), all owned by root, its control fields and maintainer
# files, and the -dbgsym package of each package with programs or libraries.  The version is debian/changelog's,
# whose upstream part is the project's.  Nothing is installed.
#   deb_test.sh DEBS_DIR CONTENTS_DIR MULTIARCH CHANGELOG PROJECT_VERSION PACKAGE...
set -eu
debs=$1 contents=$2 multiarch=$3 changelog=$4 project_version=$5
shift 5
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
work=$debs/check
rm -rf "$work"
mkdir -p "$work"
status=0
fail() {
    echo "$package: $*" >&2
    status=1
}

[ "$upstream" = "$project_version" ] && [ "$upstream" != "$version" ] ||
    { echo "version $version: not $project_version with a Debian revision" >&2; status=1; }
arch=$(dpkg --print-architecture)
found=$(find "$debs" -maxdepth 1 -name '*.deb' ! -name '*-dbgsym_*' | wc -l)
[ "$found" -eq $# ] || { echo "$found packages in $debs, expected $# ($*)" >&2; status=1; }
for package in libtovrik1 tovrik; do
    dbgsym=$debs/${package}-dbgsym_${version}_$arch.deb
    if [ ! -f "$dbgsym" ]; then
        echo "no $dbgsym" >&2
        status=1
    elif ! dpkg-deb -c "$dbgsym" | grep '/usr/lib/debug/\.build-id/.*\.debug$' >/dev/null; then
        echo "$dbgsym holds no debug information" >&2
        status=1
    fi
done

for package; do
    case $package in
    python3-*) deb_arch=all ;;
    *) deb_arch=$arch ;;
    esac
    deb=$debs/${package}_${version}_$deb_arch.deb
    if [ ! -f "$deb" ]; then
        fail "no $deb"
        continue
    fi

    dpkg-deb -c "$deb" >"$work/$package.listing"
    awk '$2 != "root/root" {print "  not root/root: " $2 " " $6}' "$work/$package.listing" \
        >"$work/$package.owners"
    [ -s "$work/$package.owners" ] && fail "$(cat "$work/$package.owners")"
    awk '$1 !~ /^d/ {line = $1 " " $6; if ($7 == "->") line = line " -> " $8; print line}' \
        "$work/$package.listing" | sort >"$work/$package.actual"
    sed -e "s|@MULTIARCH@|$multiarch|g" -e "s|@VERSION@|$project_version|g" "$contents/$package" |
        sort >"$work/$package.expected"
    if ! diff -u "$work/$package.expected" "$work/$package.actual" >"$work/$package.diff"; then
        fail "contents differ from $contents/$package (- expected, + packaged):"
        tail -n +3 "$work/$package.diff" | grep '^[-+]' | sed 's/^/  /' >&2
    fi

    field() { dpkg-deb -f "$deb" "$1"; }
    expect() {
        got=$(field "$1")
        [ "$got" = "$2" ] || fail "$1 is '$got', expected '$2'"
    }
    expect_match() {
        field "$1" | grep -Eq "$2" || fail "$1 is '$(field "$1")', expected to match $2"
    }
    expect Package "$package"
    expect Version "$version"
    expect Architecture "$deb_arch"
    expect Priority optional
    expect_match Maintainer '^[^<]+ <[^@ ]+@[^> ]+>$'
    [ -n "$(field Installed-Size)" ] || fail "no Installed-Size"
    # The long description: wrapped, no line over 79 characters.
    long=$(dpkg-deb -f "$deb" Description | awk 'NR > 1 && length($0) > 80 {print NR ": " $0}')
    [ -z "$long" ] && [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] ||
        fail "description not wrapped or too short: $long"

    dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep . | sort | tr '\n' ' ' \
        >"$work/$package.control-files"
    control_files=$(cat "$work/$package.control-files")
    mkdir -p "$work/$package.DEBIAN"
    dpkg-deb -e "$deb" "$work/$package.DEBIAN"
    case $package in
    libtovrik1)
        expect Section libs
        expect Multi-Arch same
        # The simulated library's control calls (tovrik_sim.h) stand on the
        # simulated board's C++ control code, hence the C++ runtime;
        # libtovrik-bench reads bench files with the TOML parser.
        expect_match Depends '^libc6 \(>= [0-9.]+\), libgcc-s1 \(>= [0-9.]+\), libstdc\+\+6 \(>= [0-9.]+\), libtomlplusplus3 \(>= [0-9.]+\)$'
        [ "$control_files" = "control md5sums shlibs symbols triggers " ] ||
            fail "control files are: $control_files"
        grep -qx 'activate-noawait ldconfig' "$work/$package.DEBIAN/triggers" ||
            fail "no ldconfig trigger"
        for lib in libtovrik libtovrik-sim; do
            grep -qx "$lib 1 libtovrik1 (>= $upstream)" "$work/$package.DEBIAN/shlibs" ||
                fail "shlibs has no line for $lib"
            grep -qx "$lib.so.1 libtovrik1 #MINVER#" "$work/$package.DEBIAN/symbols" ||
                fail "symbols has no section for $lib.so.1"
        done
        ;;
    libtovrik-dev)
        expect Section libdevel
        expect Multi-Arch same
        expect Depends "libtovrik1 (= $version)"
        [ "$control_files" = "control md5sums " ] || fail "control files are: $control_files"
        ;;
    tovrik)
        expect Section electronics
        expect_match Depends '^libc6 \(>= [0-9.]+\), .*adduser, libcap2-bin$'
        expect Recommends 'systemd | systemd-tmpfiles, bash-completion'
        [ "$control_files" = "control md5sums postinst postrm " ] ||
            fail "control files are: $control_files"
        for program in tovrik-test tovrik-io; do
            grep -q "^programs=\".*/usr/bin/$program\\b" "$work/$package.DEBIAN/postinst" ||
                fail "the postinst does not set up /usr/bin/$program"
        done
        dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/tmpfiles.d/tovrik.conf |
            grep -qx 'd /run/tovrik 3770 root tovrik -' || fail "no /run/tovrik in tmpfiles.d"
        dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/tmpfiles.d/tovrik.conf |
            grep -qx 'f /run/tovrik/relay-state 0660 root tovrik -' ||
            fail "no relay state made by root in tmpfiles.d"
        ;;
    python3-tovrik)
        expect Section python
        expect_match Depends "^python3:any \\(>= 3\\.11~\\), libtovrik1 \\(>= $version\\)$"
        expect Enhances python3-pytest
        expect Suggests python3-labgrid
        [ "$control_files" = "control md5sums postinst prerm " ] ||
            fail "control files are: $control_files"
        grep -q 'py3compile -p python3-tovrik' "$work/$package.DEBIAN/postinst" ||
            fail "the postinst does not byte-compile the module"
        grep -q 'py3clean -p python3-tovrik' "$work/$package.DEBIAN/prerm" ||
            fail "the prerm does not remove the byte-compiled files"
        ;;
    *)
        fail "no checks for this package"
        ;;
    esac
done
exit $status
