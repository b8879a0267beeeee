"""Reads a metrics file in Prometheus's text format, as node-exporter's
textfile collector would: with the Prometheus client's own parser, and by
the format's rules that parser lets pass (every family's HELP and TYPE before
its samples, each series once).  Prints each sample as `name{labels} value`,
labels sorted, or one line saying what is wrong and exits 1."""
import math
import re
import sys

from prometheus_client.parser import text_string_to_metric_families

NAME = re.compile(r"[a-zA-Z_:][a-zA-Z0-9_:]*$")
TYPES = {"gauge", "counter", "untyped", "summary", "histogram"}


def fail(what):
    print(what)
    sys.exit(1)


def main(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if not text.endswith("\n"):
        fail("the file does not end in a line feed")
    helped, typed, seen = set(), {}, set()
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("# HELP "):
            name = line.split(" ")[2]
            if name in helped or not NAME.match(name):
                fail(f"line {number}: HELP again or a bad name: {line}")
            helped.add(name)
        elif line.startswith("# TYPE "):
            words = line.split(" ")
            if len(words) != 4 or words[3] not in TYPES or words[2] in typed:
                fail(f"line {number}: bad TYPE: {line}")
            typed[words[2]] = words[3]
        elif line.startswith("#") or not line:
            fail(f"line {number}: neither HELP, TYPE nor a sample: {line!r}")
        else:
            name = re.split(r"[{ ]", line, maxsplit=1)[0]
            if name not in typed or name not in helped:
                fail(f"line {number}: sample before its HELP and TYPE: {line}")
            if typed[name] == "counter" and not name.endswith("_total"):
                fail(f"line {number}: a counter not named _total: {name}")
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            labels = ",".join(f'{k}="{v}"' for k, v in sorted(sample.labels.items()))
            series = f"{sample.name}{{{labels}}}"
            if series in seen:
                fail(f"series twice: {series}")
            seen.add(series)
            value = "NaN" if math.isnan(sample.value) else f"{sample.value:g}"
            print(f"{series} {value}")


if __name__ == "__main__":
    main(sys.argv[1])
