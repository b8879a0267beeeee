#!/bin/sh
# Every install rule names one of the components the packages are made of
# (runtime, development, programs, python): a rule without one would install
# into "Unspecified" and fall into no package.
#   components_test.sh BUILD_DIR WORK_DIR
set -eu
build=$1 work=$2
rm -rf "$work"
cmake --install "$build" --component Unspecified --prefix "$work" >/dev/null
[ -d "$work" ] || exit 0
stray=$(find "$work" -type f -o -type l)
if [ -n "$stray" ]; then
    echo "installed without a component:" >&2
    echo "$stray" | sed "s|^$work/|  |" >&2
    exit 1
fi
