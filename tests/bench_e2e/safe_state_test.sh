#!/bin/sh
# The safe state no bench file can bend: a relay named "all" is refused with
# its line; a broken ./bench.toml found by default leaves "clear all" (and
# every command naming lines by number) working with one warning line,
# while a file named by --bench or TOVRIK_BENCH stays strict; --no-bench
# reads no file; info names the bench file in use and where it came from.
#   safe_state_test.sh TOVRIK_IO_SIM TOVRIK_SIM WORKDIR
set -u
io=$1 sim=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export TOVRIK_SIM_STATE="$dir/board.state"
unset TOVRIK_BENCH XDG_RUNTIME_DIR XDG_CONFIG_HOME
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# expect STATUS STDOUT STDERR -- COMMAND...: the run's status and both outputs whole.
expect() {
    want_status=$1 want_out=$2 want_err=$3
    shift 4
    out=$("$@" 2>err.txt)
    status=$?
    err=$(cat err.txt)
    [ "$status" = "$want_status" ] || fail "$*: exit $status, not $want_status ($err)"
    [ "$out" = "$want_out" ] || fail "$*: printed '$out', not '$want_out'"
    [ "$err" = "$want_err" ] || fail "$*: said '$err', not '$want_err'"
}
"$sim" reset >/dev/null || exit 1

printf '[relays]\nuut_power = 5\nall = 6\n' > bent.toml
expect 2 "" "tovrik-io-sim: bent.toml:3: name 'all' is a word of the tools' own (all, none, on, off, high, low, and, or, not)" -- "$io" --bench bent.toml clear all

# A broken default file: one warning, and the relays still obey.
cp bent.toml bench.toml
warning="tovrik-io-sim: warning: ./bench.toml not used (bench.toml:3: name 'all' is a word of the tools' own (all, none, on, off, high, low, and, or, not)); lines are taken by number and all (--no-bench skips the file)"
expect 0 "" "$warning" -- "$io" set 1,2,6
expect 0 "1 2 6" "$warning" -- "$io" relays
expect 0 "" "$warning" -- "$io" clear all
expect 0 "none" "$warning" -- "$io" relays
expect 2 "" "$warning
tovrik-io-sim: relay 'uut_power' is not a number 0..19" -- "$io" set uut_power
printf '[relays\n' > bench.toml
expect 0 "" "tovrik-io-sim: warning: ./bench.toml not used (bench.toml:1: Error while parsing table header: expected ']', saw '\\n'); lines are taken by number and all (--no-bench skips the file)" -- "$io" clear all
expect 0 "none" "" -- "$io" --no-bench relays
# Named, the same file is refused.
expect 2 "" "tovrik-io-sim: bent.toml:3: name 'all' is a word of the tools' own (all, none, on, off, high, low, and, or, not)" -- "$io" --bench bent.toml set 1
TOVRIK_BENCH=bent.toml expect 2 "" "tovrik-io-sim: bent.toml:3: name 'all' is a word of the tools' own (all, none, on, off, high, low, and, or, not)" -- "$io" set 1
expect 2 "" "tovrik-io-sim: --no-bench excludes --bench (see tovrik-io-sim --help)" -- "$io" --no-bench --bench bent.toml relays

# info names the file in use and where it came from.
printf '[relays]\nuut_power = 5\n' > bench.toml
printf '[relays]\nmains = 5\n' > other.toml
bench_line() { "$io" "$@" info | grep '^bench '; }
[ "$(bench_line)" = "bench     bench.toml (working directory)" ] || fail "info: $(bench_line)"
[ "$(bench_line --bench other.toml)" = "bench     other.toml (--bench)" ] || fail "info --bench: $(bench_line --bench other.toml)"
[ "$(TOVRIK_BENCH=other.toml bench_line)" = "bench     other.toml (TOVRIK_BENCH)" ] || fail "info TOVRIK_BENCH"
[ "$(bench_line --no-bench)" = "bench     none" ] || fail "info --no-bench: $(bench_line --no-bench)"
json=$("$io" info --json)
echo "$json" | python3 -c 'import json,sys; b=json.load(sys.stdin)["bench"]; assert b == {"path": "bench.toml", "from": "working directory"}, b' || fail "info --json: $json"
json=$("$io" --no-bench info --json)
echo "$json" | python3 -c 'import json,sys; assert json.load(sys.stdin)["bench"] is None' || fail "info --json without a bench: $json"

[ "$failures" = 0 ] && echo "safe state: every case passed"
[ "$failures" = 0 ]
