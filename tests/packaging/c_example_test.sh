#!/bin/sh
# Installs the build into a prefix of its own, builds the C example against
# the installed simulated library through pkg-config, runs it, and checks on
# the simulated board that relay 5 was latched.
#   c_example_test.sh BUILD_DIR WORK_DIR EXAMPLE_C SIM_PROBE CC [CFLAGS...]
set -eu
build=$1 work=$2 example=$3 probe=$4 cc=$5
shift 5

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"

libdir=$(dirname "$(find "$work/prefix" -name tovrik-sim.pc)")/..
export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs tovrik-sim)
# shellcheck disable=SC2086
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror "$@" "$example" $flags -o "$work/set_relay"

export TOVRIK_SIM_STATE="$work/board.state"
export LD_LIBRARY_PATH="$libdir"
"$work/set_relay"
relays=$("$probe" relays)
if [ "$relays" != "0x00020" ]; then
    echo "latched relays are $relays, expected 0x00020 (relay 5 only)" >&2
    exit 1
fi
