#!/bin/sh
# Machine output is a contract: every command's JSON has the same keys, and
# a recording the same CSV header and JSONL keys, with a bench file as
# without one; the names ride beside them (a "name"/"names" value, the CSV's
# names line, the JSONL header's name arrays).  A script reading
# csv.DictReader(...)['count4'] reads it either way.
#   machine_output_test.sh TOVRIK_IO_SIM TOVRIK_SIM WORKDIR
set -u
io=$1 sim=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
export TOVRIK_SIM_STATE="$dir/board.state"
unset TOVRIK_BENCH XDG_RUNTIME_DIR XDG_CONFIG_HOME
"$sim" reset >/dev/null && "$sim" analog 4 2.5V >/dev/null || exit 1
cat > named.toml <<'TOML'
[relays]
uut_power = 5
[inputs]
uut_ready = 3
[channels]
vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }
TOML
# check needs limits: without names for the run without a bench file.
printf '[channels]\nch4 = { channel = 4, min = "2.40 V", max = "2.60 V" }\n' > limits.toml
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
"$io" set 5 || exit 1
# run TAG BENCH_OPTIONS CHECK_BENCH: every JSON line into TAG.json, a CSV
# recording into TAG.csv.
run() {
    tag=$1 check=$3
    # shellcheck disable=SC2086
    {
        for command in info lines "get 3 4" inputs relays "analog 4" temp read; do
            "$io" $2 $command --json || fail "$2 $command --json"
        done
        "$io" --bench "$check" check --json || fail "$check check --json"
        "$io" $2 log --interval 1 --count 2 --format jsonl || fail "$2 log jsonl"
    } > "$tag.json"
    # shellcheck disable=SC2086
    "$io" $2 log --interval 1 --count 2 > "$tag.csv" || fail "$2 log"
}
run plain --no-bench limits.toml
run named "--bench named.toml" named.toml
python3 - plain.json named.json plain.csv named.csv <<'PY' || fail "the outputs differ"
import csv, json, sys

def shape(value):
    """The keys and kinds of a JSON value, its numbers and strings aside."""
    if isinstance(value, dict):
        return {key: shape(item) for key, item in value.items()}
    if isinstance(value, list):
        return [shape(value[0])] if value and isinstance(value[0], (dict, list)) else "list"
    return "value"

plain, named = ([json.loads(line) for line in open(path)] for path in sys.argv[1:3])
assert len(plain) == len(named), (len(plain), len(named))
for a, b in zip(plain, named):
    # A name (or the names) may be null without a bench, a value with one.
    def keys(value):
        return json.dumps(shape(value), sort_keys=False).replace('"value"', "v")
    assert list(a) == list(b) if isinstance(a, dict) else True, (a, b)
    if isinstance(a, dict):
        for key in a:
            if key not in ("names", "bench", "input_names", "relay_names", "channel_names"):
                assert keys(a[key]) == keys(b[key]), (key, a[key], b[key])
    else:
        assert [list(x) for x in a] == [list(x) for x in b], (a, b)
assert named[4]["names"]["relays"] == {"5": "uut_power"}, named[4]
assert plain[4]["names"] is None, plain[4]
assert named[2][0]["name"] == "uut_ready" and plain[2][0]["name"] is None, (named[2], plain[2])
# lines: every line, each object with the same keys.
assert len(named[1]) == 32 + 20 + 11 and len({tuple(line) for line in named[1]}) == 1, named[1]
assert named[1][32 + 5]["name"] == "uut_power" and named[1][32 + 5]["level"] == 1, named[1][37]
assert named[1][52 + 4]["min"] == 2.4 and plain[1][52 + 4]["min"] is None, named[1][56]
header = [line for line in named if "format" in line][0]
assert header["channel_names"][4] == "vsupply" and header["relay_names"][5] == "uut_power", header

plain_csv, named_csv = (open(path).read().splitlines() for path in sys.argv[3:5])
assert plain_csv[0] == named_csv[0], "the CSV header changes with a bench file"
assert named_csv[1].startswith("names,3=uut_ready,5=uut_power,,,,,vsupply,"), named_csv[1]
for path in sys.argv[3:5]:
    rows = [row for row in csv.DictReader(open(path)) if row["time (tovrik-log 1)"] != "names"]
    assert len(rows) == 2 and all(float(row["volts4"]) == 2.501 for row in rows), rows
    assert all(int(row["count4"]) == 2048 for row in rows), rows
PY
# lines as a table: a named line with its state, a channel with its limits.
table=$("$io" --bench named.toml lines)
echo "$table" | grep -qx 'relay       5  uut_power  on' || fail "lines: no relay 5 row: $table"
echo "$table" | grep -qx 'channel     4  vsupply  *2.501 V  *2.400..2.600 V' || fail "lines: no channel 4 row: $table"
[ "$(echo "$table" | wc -l)" = 64 ] || fail "lines: not a header and 63 lines"
# check's nulls: no reading of a thermistor outside its table, a limit the
# file leaves out.
printf '[channels]\ncase_temp = { channel = 10, max = "60 degC" }\n' > temp.toml
"$sim" analog 10 0 >/dev/null || exit 1
out=$("$io" --bench temp.toml check --json)
status=$?
[ "$status" = 1 ] || fail "check outside the table: exit $status"
[ "$out" = '[{"channel":10,"name":"case_temp","value":null,"unit":"degC","min":null,"max":60.0,"within":false}]' ] ||
    fail "check --json: $out"
[ "$failures" = 0 ] && echo "machine output: the same with and without a bench file"
[ "$failures" = 0 ]
