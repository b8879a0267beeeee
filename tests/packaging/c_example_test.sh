#!/bin/sh
# Builds the C example against an installed driver, once through pkg-config
# and once through find_package(tovrik CONFIG) in a project of its own; runs
# each simulated-board build and checks on the simulated board that relay 5
# was latched.  The consumer's version check (CONSUMER_DIR/library_version.c)
# is built the same two ways and must print VERSION for the header and the
# library.  The bench file example beside it (read_bench.c) is built the
# same two ways against libtovrik-bench and reads a bench file.  The
# real-board builds are only linked, never run.  The driver
# is either this build installed with `cmake --install` into a prefix of its
# own, or libtovrik1 and libtovrik-dev unpacked from DEBS_DIR (dpkg-deb -x;
# nothing is installed on the machine).  The packages' .pc files name the
# prefix /usr plainly: in the unpacked root pkg-config gives just
# -ltovrik-sim, and the build reaches the root through PKG_CONFIG_SYSROOT_DIR.
#   c_example_test.sh install BUILD_DIR | debs DEBS_DIR
#       WORK_DIR EXAMPLE_C CONSUMER_DIR SIM_PROBE CC REAL(ON|OFF) VERSION [CFLAGS...]
set -eu
from=$1 source=$2 work=$3 example=$4 consumer=$5 probe=$6 cc=$7 real=$8 project_version=$9
shift 9
rm -rf "$work"
mkdir -p "$work"
case $from in
install)
    prefix=$work/prefix
    sysroot=
    cmake --install "$source" --prefix "$prefix" >"$work/install.log"
    if ! grep -q '^prefix=${pcfiledir}' "$(find "$prefix" -name tovrik-sim.pc)"; then
        # A distribution's build (TOVRIK_PC_RELOCATABLE=OFF): its .pc files
        # name their prefix plainly, so it goes there, under a root of its own.
        rm -rf "$prefix"
        DESTDIR=$work/root cmake --install "$source" >"$work/install.log"
        pc=$(find "$work/root" -name tovrik-sim.pc)
        prefix=$work/root$(sed -n 's/^prefix=//p' "$pc")
        sysroot=$work/root
    fi
    ;;
debs)
    for package in libtovrik1 libtovrik-dev; do
        dpkg-deb -x "$(find "$source" -maxdepth 1 -name "${package}_*.deb")" "$work/root"
    done
    prefix=$work/root/usr
    sysroot=$work/root
    ;;
*)
    echo "c_example_test.sh: unknown source $from" >&2
    exit 2
    ;;
esac

pc=$(find "$prefix" -name tovrik-sim.pc)
[ -n "$pc" ] || { echo "no tovrik-sim.pc under $prefix" >&2; exit 1; }
libdir=$(cd "$(dirname "$pc")/.." && pwd)
export PKG_CONFIG_PATH="$libdir/pkgconfig"
export LD_LIBRARY_PATH="$libdir"
if [ "$from" = debs ]; then
    plain=$(pkg-config --cflags --libs tovrik-sim | sed "s/ *$//")
    if [ "$plain" != "-ltovrik-sim" ]; then
        echo "pkg-config --cflags --libs tovrik-sim gives '$plain', not just -ltovrik-sim" >&2
        exit 1
    fi
fi
[ -z "$sysroot" ] || export PKG_CONFIG_SYSROOT_DIR="$sysroot"

# Runs a simulated-board build on a fresh board: relay 5 latched, and the
# library it loaded is the one under PREFIX.
check_run() {
    loaded=$(ldd "$1" | awk '/libtovrik-sim/ {print $3}')
    case $loaded in
    "$prefix"/*) ;;
    *) echo "$1 loads libtovrik-sim from '$loaded', not from $prefix" >&2; exit 1 ;;
    esac
    export TOVRIK_SIM_STATE="$work/$(basename "$1").state"
    "$1" >"$work/$(basename "$1").out"
    relays=$("$probe" relays)
    if [ "$relays" != "0x00020" ]; then
        echo "$1: latched relays are $relays, expected 0x00020 (relay 5 only)" >&2
        exit 1
    fi
}

# The version check: the header's and the library's version, both VERSION.
check_version() {
    said=$("$1") || { echo "$1 exits $?: the library is older than its header" >&2; exit 1; }
    if [ "$said" != "library $project_version compiled with $project_version" ]; then
        echo "$1 says '$said', expected version $project_version for both" >&2
        exit 1
    fi
}

# Runs a build of the bench file example: the file's names come back, from
# the libtovrik-bench under PREFIX.
bench_example=$(dirname "$example")/read_bench.c
printf '[relays]\nuut_power = 5\n' >"$work/bench.toml"
check_bench() {
    loaded=$(ldd "$1" | awk '/libtovrik-bench/ {print $3}')
    case $loaded in
    "$prefix"/*) ;;
    *) echo "$1 loads libtovrik-bench from '$loaded', not from $prefix" >&2; exit 1 ;;
    esac
    "$1" "$work/bench.toml" >"$work/$(basename "$1").out"
    grep -q '"relays":{"uut_power":5}' "$work/$(basename "$1").out" ||
        { echo "$1 printed: $(cat "$work/$(basename "$1").out")" >&2; exit 1; }
}

# pkg-config
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "$@" "$bench_example" \
    $(pkg-config --cflags --libs tovrik-bench) -o "$work/read_bench_pc"
check_bench "$work/read_bench_pc"
modules=tovrik-sim
[ "$real" = ON ] && modules="$modules tovrik"
for module in $modules; do
    flags=$(pkg-config --cflags --libs "$module")
    # shellcheck disable=SC2086
    "$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "$@" "$example" $flags \
        -o "$work/set_relay_pc_$module"
done
check_run "$work/set_relay_pc_tovrik-sim"
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Wundef -Werror "$@" "$consumer/library_version.c" \
    $(pkg-config --cflags --libs tovrik-sim) -o "$work/library_version_pc"
check_version "$work/library_version_pc"

# find_package, with the version file: 1.2 is found, 2 is not.
configure() {
    dir=$1 version=$2
    shift 2
    cmake -S "$consumer" -B "$work/$dir" "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_C_COMPILER=$cc" \
        "-DCMAKE_C_FLAGS=$*" "-DTOVRIK_EXAMPLE=$example" "-DTOVRIK_REAL_BOARD=$real" \
        "-DTOVRIK_WANT_VERSION=$version" "-DTOVRIK_BENCH_EXAMPLE=$bench_example" \
        >"$work/$dir.log" 2>&1
}
configure cmake 1.2 "$@" || { cat "$work/cmake.log" >&2; exit 1; }
found=$(sed -n 's/^tovrik_DIR:PATH=//p' "$work/cmake/CMakeCache.txt")
case $found in
"$prefix"/*) ;;
*) echo "find_package found tovrik in '$found', not under $prefix" >&2; exit 1 ;;
esac
cmake --build "$work/cmake" >"$work/cmake-build.log" 2>&1 || { cat "$work/cmake-build.log" >&2; exit 1; }
check_run "$work/cmake/set_relay_sim"
check_version "$work/cmake/library_version"
check_bench "$work/cmake/read_bench"
if configure cmake-v2 2.0 "$@"; then
    echo "find_package(tovrik 2.0) accepted version 1.x" >&2
    exit 1
fi
grep -q "version" "$work/cmake-v2.log" || { cat "$work/cmake-v2.log" >&2; exit 1; }
