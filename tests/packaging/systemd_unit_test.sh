#!/bin/sh
# The unit template tovrik-mqtt@.service as systemd reads it: no unknown or
# misspelt setting, and the command it runs is the daemon, which takes the
# options the unit gives it (--help with them parses).  Checked on a copy
# that runs the build's program in place of /usr/bin/tovrik-mqtt; nothing is
# loaded into the running system's manager, nothing started.
#   systemd_unit_test.sh UNIT TOVRIK_MQTT WORK_DIR
set -eu
unit=$1 program=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
sed "s|/usr/bin/tovrik-mqtt|$program|g" "$unit" >"$work/tovrik-mqtt@bench1.service"
status=0
if ! out=$(systemd-analyze verify --man=no "$work/tovrik-mqtt@bench1.service" 2>&1); then
    echo "FAIL: systemd-analyze verify: $out" >&2
    status=1
elif [ -n "$out" ]; then
    echo "FAIL: systemd-analyze verify says: $out" >&2
    status=1
fi
# The unit's own options, with --help so that nothing is claimed.
options=$(sed -n 's|^ExecStart=[^ ]* ||p' "$unit" | sed 's|\${CREDENTIALS_DIRECTORY}|/run|; s|%i|bench1|g')
# shellcheck disable=SC2086
if ! "$program" $options --help >/dev/null; then
    echo "FAIL: the daemon refuses the unit's options: $options" >&2
    status=1
fi
for setting in DynamicUser=yes SupplementaryGroups=tovrik CapabilityBoundingSet=CAP_SYS_RAWIO \
    NoNewPrivileges=yes ProtectSystem=strict; do
    grep -qx "$setting" "$unit" || { echo "FAIL: the unit lacks $setting" >&2; status=1; }
done
[ $status -eq 0 ] && echo "tovrik-mqtt@.service: verified"
exit $status
