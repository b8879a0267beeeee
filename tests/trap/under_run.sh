#!/bin/sh
# under_run.sh TOVRIK_SIM PROGRAM [ARGS...]: runs PROGRAM under `tovrik-sim
# run` on a fresh simulated board of its own, as nobody when started as root,
# and exits with run's status.
set -eu
sim=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/tovrik-run-XXXXXX")
cleanup() { rm -rf "$dir"; }
trap cleanup EXIT
as=""
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$dir"
    as="setpriv --reuid=65534 --regid=65534 --clear-groups --"
fi
status=0
TOVRIK_SIM_STATE=$dir/board.state $as "$sim" run -- "$@" || status=$?
exit $status
