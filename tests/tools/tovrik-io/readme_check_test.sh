#!/bin/sh
# The README's five-line bench check, taken from the README as it stands and
# run on a simulated board of its own: it fails when input 3 stays 0, and
# passes when tovrik-sim sets it from beside the check while it waits.
#   readme_check_test.sh README TOVRIK_IO_SIM TOVRIK_SIM WORK_DIR
set -eu
readme=$1 io=$2 sim=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
# The indented block after "A five-line bench check".
awk '/^A five-line bench check/ {found = 1; next}
     found && /^    / {print substr($0, 5); started = 1; next}
     found && started {exit}' "$readme" >"$work/check.sh"
lines=$(grep -c . "$work/check.sh")
if [ "$lines" -ne 5 ]; then
    echo "the README's check has $lines lines, not 5:" >&2
    cat "$work/check.sh" >&2
    exit 1
fi
sed -i "s|^io=.*|io=$io|" "$work/check.sh"
export TOVRIK_SIM_STATE="$work/board.state"
"$sim" reset >/dev/null
if sh "$work/check.sh" >"$work/out" 2>&1; then
    echo "the check passed with input 3 at 0" >&2
    exit 1
fi
grep -q '^FAIL: no input 3$' "$work/out"
"$io" relays | grep -qx none
sh "$work/check.sh" >"$work/out" 2>&1 &
check=$!
"$sim" input 3 1 >/dev/null
wait "$check"
[ "$(cat "$work/out")" = PASS ]
# Relays 5 and 8 were switched on and off again.
"$io" relays | grep -qx none
