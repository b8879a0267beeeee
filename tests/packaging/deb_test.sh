#!/bin/sh
# Builds the .deb into a folder of its own and checks that it holds the
# programs, both libraries, the header, the pkg-config files and a man page
# per program, and that its control fields name the package and its needs.
#   deb_test.sh BUILD_DIR WORK_DIR
set -eu
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb=$(find "$work" -maxdepth 1 -name 'tovrik_*.deb')
[ -n "$deb" ] || { echo "no tovrik_*.deb in $work" >&2; exit 1; }

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
status=0
for want in \
    ./usr/bin/tovrik-test ./usr/bin/tovrik-test-sim ./usr/bin/tovrik-sim \
    ./usr/include/tovrik.h \
    'libtovrik.so.1' 'libtovrik.so' 'libtovrik-sim.so.1' 'libtovrik-sim.so' \
    '/pkgconfig/tovrik.pc' '/pkgconfig/tovrik-sim.pc' \
    ./usr/share/man/man1/tovrik-test.1.gz ./usr/share/man/man1/tovrik-test-sim.1.gz \
    ./usr/share/man/man1/tovrik-sim.1.gz; do
    case $want in
    ./*) grep -qx "$want" "$work/contents" ;;
    *) grep -q -- "$want\$" "$work/contents" ;;
    esac || { echo "missing from the package: $want" >&2; status=1; }
done

[ "$(dpkg-deb -f "$deb" Package)" = tovrik ] || { echo "package name is not tovrik" >&2; status=1; }
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || { echo "no Maintainer field" >&2; status=1; }
dpkg-deb -f "$deb" Depends | grep -q libc6 || { echo "Depends does not name libc6" >&2; status=1; }
[ $status -eq 0 ] || sed 's/^/  /' "$work/contents" >&2
exit $status
