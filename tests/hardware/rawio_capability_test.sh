#!/bin/sh
# Runs the capability test as a program given cap_sys_rawio starts: an
# ordinary user (nobody) holding CAP_SYS_RAWIO and nothing else.  Needs root
# and setpriv to set that up; elsewhere the test runs as it is and skips.
#   rawio_capability_test.sh TEST_PROGRAM
set -eu
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
    grep -q '^CapBnd:.*[2367abef]....$' /proc/self/status; then
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
        --inh-caps=-all,+sys_rawio --ambient-caps=+sys_rawio -- "$1"
fi
echo "not root, or no setpriv, or CAP_SYS_RAWIO outside the bounding set: run as it is" >&2
exec "$1"
