#!/bin/sh
# A shared library of the driver exports the six operations, each by value
# and by reference, and the tovrik_ calls, and nothing else (the simulated
# library also the control calls named after the soname); its soname carries
# the ABI number (TOVRIK_ABI_VERSION).  With --only, the library exports
# the calls named and nothing else (libtovrik-bench).
#   exports_test.sh LIBRARY SONAME [--only] [CALL...]
set -eu
library=$1 soname=$2
shift 2
driver_calls=yes
if [ "${1:-}" = --only ]; then
    driver_calls=
    shift
fi
expected=$(printf '%s\n' ${driver_calls:+analog_in analog_in_ref digital_in digital_in_ref io_init io_init_ref \
    io_version io_version_ref relay_clear relay_clear_ref relay_set relay_set_ref tovrik_celsius \
    tovrik_channels tovrik_check tovrik_close tovrik_control tovrik_control_holder tovrik_input \
    tovrik_inputs tovrik_lock_holder tovrik_open tovrik_place tovrik_relays tovrik_release_control \
    tovrik_set_relays tovrik_users tovrik_version tovrik_volts tovrik_wait_hooks} "$@" |
    LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
    echo "$library exports: $actual" >&2
    echo "expected:        $expected" >&2
    exit 1
fi
got=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
if [ "$got" != "$soname" ]; then
    echo "$library has soname '$got', expected $soname" >&2
    exit 1
fi
