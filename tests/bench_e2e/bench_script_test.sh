#!/bin/sh
# The bench-file guide's bench test as a test engineer writes it (five
# lines, taken from docs/bench-files.md as it stands) run on the simulated
# board with `tovrik-sim bench` answering for the unit: it passes with the
# unit as the bench file says; with the unit's ready line slower than the
# script waits, or its supply outside the limits, it fails and says why.
#   bench_script_test.sh TOVRIK_IO_SIM TOVRIK_SIM GUIDE WORKDIR
set -u
io=$1 sim=$2 guide=$3 dir=$4
rm -rf "$dir" && mkdir -p "$dir/bin" || exit 1
script=$dir/uut_test.sh
# The indented block after "The bench test, five lines".
awk '/^The bench test, five lines/ {found = 1; next}
     found && /^    / {print substr($0, 5); started = 1; next}
     found && started {exit}' "$guide" > "$script"
if [ "$(grep -c . "$script")" -ne 5 ]; then
    echo "the guide's bench test is not five lines:"
    cat "$script"
    exit 1
fi
cd "$dir" || exit 1
ln -s "$io" bin/tovrik-io && ln -s "$sim" bin/tovrik-sim || exit 1
PATH="$dir/bin:$PATH"
export TOVRIK_SIM_STATE="$dir/board.state"
unset TOVRIK_BENCH XDG_RUNTIME_DIR XDG_CONFIG_HOME
failures=0
bench_pid=

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

stop_bench() {
    if [ -n "$bench_pid" ]; then
        kill -INT "$bench_pid" 2>/dev/null
        wait "$bench_pid"
        bench_status=$?
        bench_pid=
    fi
}
trap stop_bench EXIT

# write_bench READY_DELAY SUPPLY_VOLTS
write_bench() {
    cat > bench.toml <<TOML
[relays]
uut_power = 5

[inputs]
uut_ready = 3

[channels]
vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }

[simulate.inputs]
uut_ready = { follows = "uut_power", delay = "$1" }

[simulate.channels]
vsupply = { when = "uut_power", on = "$2", off = "0 V", ramp = "20 ms", noise = "5 mV" }
TOML
}

start_bench() {
    tovrik-sim reset > /dev/null || exit 1
    tovrik-sim bench bench.toml > bench.out 2>&1 &
    bench_pid=$!
    n=0
    until tovrik-sim status 2>/dev/null | grep -q "^bench       running: process $bench_pid, bench.toml$"; do
        n=$((n + 1))
        [ $n -le 500 ] || { fail "tovrik-sim status never showed the bench running"; cat bench.out; exit 1; }
        sleep 0.01
    done
}

# run_case NAME DELAY VOLTS STATUS STDERR_LINE STDOUT_PATTERN
run_case() {
    write_bench "$2" "$3"
    start_bench
    sh "$script" > "$1.out" 2> "$1.err"
    status=$?
    # Passed or failed, the script leaves the unit unpowered.
    [ "$(tovrik-io --no-bench relays)" = none ] || fail "$1: relays left on: $(tovrik-io relays)"
    stop_bench
    [ "$status" = "$4" ] || fail "$1: exit $status, wanted $4 ($(cat "$1.err"))"
    [ "$(cat "$1.err")" = "$5" ] || fail "$1: stderr '$(cat "$1.err")', wanted '$5'"
    # shellcheck disable=SC2254 # the wanted line is a pattern (the noise)
    case "$(cat "$1.out")" in
    $6) ;;
    *) fail "$1: stdout '$(cat "$1.out")', wanted '$6'" ;;
    esac
    [ "$bench_status" = 0 ] || fail "$1: tovrik-sim bench ended with $bench_status: $(cat bench.out)"
    [ ! -e board.state.bench ] || fail "$1: the bench's marker outlived it"
}

# Where the names come from: --bench, else TOVRIK_BENCH, else ./bench.toml.
write_bench "50 ms" "2.5 V"
printf '[relays]\nmains = 5\n' > other.toml
tovrik-sim reset > /dev/null || exit 1
[ "$(tovrik-io set uut_power && tovrik-io relays)" = "5=uut_power" ] ||
    fail "./bench.toml is not the default"
[ "$(TOVRIK_BENCH=other.toml tovrik-io relays)" = "5=mains" ] || fail "TOVRIK_BENCH is not read"
[ "$(TOVRIK_BENCH=other.toml tovrik-io --bench bench.toml relays)" = "5=uut_power" ] ||
    fail "--bench does not come before TOVRIK_BENCH"
TOVRIK_BENCH=other.toml tovrik-io get uut_ready > /dev/null 2>&1
[ $? = 2 ] || fail "a name of ./bench.toml was taken while TOVRIK_BENCH names another file"

run_case passes "50 ms" "2.5 V" 0 "" ""
run_case slow_ready "3 s" "2.5 V" 1 "uut_ready did not come up within 1 s" ""
run_case low_supply "50 ms" "2.1 V" 1 "" "channel 4 vsupply 2.[01][0-9][0-9] V, below min 2.400 V"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "bench script: 3 cases as expected"
