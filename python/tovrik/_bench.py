"""The bench file (tovrik-bench(5)): names for the board's lines and limits
for its channels, read with tomllib and checked as the tools check it.

A file with a mistake raises BenchFileError, one line naming the file, the
line and what is wrong, before the board is touched.
"""

from __future__ import annotations

import math
import operator
import os
import re
import tomllib
from dataclasses import dataclass, field

RELAYS, INPUTS, CHANNELS = 20, 32, 11
THERMISTOR_CHANNEL = 10
DEFAULT_BENCH_FILE = "bench.toml"
BENCH_VARIABLE = "TOVRIK_BENCH"

_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_-]{0,31}\Z")
_WORDS = ("and", "or", "not")
_VOLTS = {"V": 1.0, "mV": 0.001}
_TIME = {"s": 1.0, "ms": 0.001, "us": 0.000001}
_CELSIUS = {"degC": 1.0, "C": 1.0}
_RATE = {"degC/s": 1.0, "C/s": 1.0}
_CHOICES = {id(_VOLTS): "V or mV", id(_TIME): "s, ms or us", id(_CELSIUS): "degC",
            id(_RATE): "degC/s"}
_NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


class BenchFileError(ValueError):
    """A bench file that cannot be used: its one-line message names the file,
    the line and what is wrong."""


@dataclass(frozen=True)
class Limits:
    """A channel's limits, in volts (degC on the thermistor channel when the
    file gives them in degC); either may be None."""

    low: float | None = None
    high: float | None = None
    celsius: bool = False


@dataclass(frozen=True)
class LimitFailure:
    """A channel outside its limits, as `tovrik-io check` tells it."""

    channel: int
    name: str
    value: float | None  # None: the thermistor reads outside its table
    limit: str  # "below min 2.400 V", "above max 60.00 degC"

    def __str__(self) -> str:
        label = f"channel {self.channel} {self.name}".rstrip()
        unit = "degC" if "degC" in self.limit else "V"
        shown = ("has no temperature" if self.value is None else
                 f"{self.value:.2f} degC" if unit == "degC" else f"{self.value:.3f} V")
        return f"{label} {shown}, {self.limit}"


@dataclass
class Bench:
    """The names and limits of one bench file (empty: no file)."""

    path: str = ""
    relays: dict[str, int] = field(default_factory=dict)
    inputs: dict[str, int] = field(default_factory=dict)
    channels: dict[str, int] = field(default_factory=dict)
    limits: dict[int, Limits] = field(default_factory=dict)

    def line(self, word: int | str, kind: str) -> int:
        """A line given by number or by its name ("relay", "input",
        "channel"); ValueError for a number out of range or a word that names
        no such line, TypeError for a name without a bench file or anything
        else that is no integer."""
        count = {"relay": RELAYS, "input": INPUTS, "channel": CHANNELS}[kind]
        if isinstance(word, str):
            names = {"relay": self.relays, "input": self.inputs, "channel": self.channels}[kind]
            if word in names:
                return names[word]
            if not self.path:
                raise TypeError(f"{kind} {word!r}: a name needs a bench file")
            raise ValueError(f"{kind} {word!r} is not a number 0..{count - 1} "
                             f"or a {kind}'s name in {self.path}")
        value = operator.index(word)
        if not 0 <= value < count:
            raise ValueError(f"{kind} {value} is out of range 0..{count - 1}")
        return value

    def name_of(self, kind: str, number: int) -> str:
        names = {"relay": self.relays, "input": self.inputs, "channel": self.channels}[kind]
        return next((name for name, line in names.items() if line == number), "")


def bench_path(bench: str | os.PathLike[str] | None) -> str:
    """The file to read: the argument, else $TOVRIK_BENCH, else ./bench.toml
    when there; "" for none."""
    if bench is not None:
        return os.fspath(bench)
    if os.environ.get(BENCH_VARIABLE):
        return os.environ[BENCH_VARIABLE]
    return DEFAULT_BENCH_FILE if os.path.exists(DEFAULT_BENCH_FILE) else ""


def load_bench(bench: str | os.PathLike[str] | None) -> Bench:
    path = bench_path(bench)
    if not path:
        return Bench()
    try:
        with open(path, "rb") as file:
            text = file.read().decode()
    except OSError as error:
        raise BenchFileError(f"bench file {path!r}: {error.strerror}") from None
    except UnicodeDecodeError:
        raise BenchFileError(f"{path}:1: not UTF-8 text") from None
    return parse_bench(text, path)


class _Reader:
    """Checks a parsed file.  tomllib gives no positions, so the line of a
    mistake is found in the text: the line of the key under its table."""

    def __init__(self, text: str, path: str) -> None:
        self.lines = text.splitlines()
        self.path = path
        self.bench = Bench(path=path)
        self.named_at: dict[tuple[str, int], int] = {}

    def line_of(self, table: str, key: str | None = None) -> int:
        header = re.compile(r"\s*\[\s*" + r"\s*\.\s*".join(map(re.escape, table.split("."))) + r"\s*\]")
        start, found = 0, 0
        for number, line in enumerate(self.lines, 1):
            if header.match(line):
                start = found = number
                break
        if key is None:
            return found or 1
        pattern = re.compile(r"\s*[\"']?" + re.escape(key) + r"[\"']?\s*=")
        for number, line in enumerate(self.lines[start:], start + 1):
            if pattern.match(line):
                return number
        dotted = re.compile(r"\s*" + re.escape(table.split(".")[-1]) + r"\s*\.\s*" + re.escape(key))
        for number, line in enumerate(self.lines, 1):
            if dotted.match(line):
                return number
        return found or 1

    def fail(self, line: int, what: str) -> None:
        raise BenchFileError(f"{self.path}:{line}: {what}")

    def name(self, table: str, key: str) -> None:
        line = self.line_of(table, key)
        if not _NAME.match(key):
            self.fail(line, f"name '{key}' must start with a letter and hold only letters, "
                            "digits, '_' and '-' (at most 32)")
        if key in _WORDS:
            self.fail(line, f"name '{key}' is a word of the relay expressions")
        for kind, names in (("relay", self.bench.relays), ("input", self.bench.inputs),
                            ("channel", self.bench.channels)):
            if key in names:
                self.fail(line, f"name '{key}' already names {kind} {names[key]} "
                                f"(line {self.named_at[(kind, names[key])]})")

    def number(self, value: object, kind: str, count: int, name: str, line: int) -> int:
        if not isinstance(value, int) or isinstance(value, bool):
            self.fail(line, f"{kind} '{name}' needs a number 0..{count - 1}")
        if not 0 <= value < count:  # type: ignore[operator]
            self.fail(line, f"{kind} {value} is out of range 0..{count - 1}")
        return value  # type: ignore[return-value]

    def give(self, kind: str, names: dict[str, int], name: str, number: int, line: int) -> None:
        if (kind, number) in self.named_at:
            self.fail(line, f"{kind} {number} already has the name "
                            f"'{self.bench.name_of(kind, number)}' (line {self.named_at[(kind, number)]})")
        names[name] = number
        self.named_at[(kind, number)] = line

    def quantity(self, value: object, what: str, units: dict[str, float], low: float,
                 high: float, line: int) -> float:
        first = next(iter(units))
        if not isinstance(value, str):
            self.fail(line, f"{what} must be a string with its unit, as \"1 {first}\"")
        match = _NUMBER.match(value)  # type: ignore[arg-type]
        choices = _CHOICES[id(units)]
        if not match:
            self.fail(line, f"{what} '{value}' is not a number with its unit ({choices})")
        unit = value[match.end():].lstrip(" ")  # type: ignore[index,union-attr]
        if not unit:
            self.fail(line, f"{what} '{value}' has no unit: needs {choices}")
        if unit not in units:
            self.fail(line, f"{what} '{value}' has unit '{unit}': needs {choices}")
        number = float(match.group(0)) * units[unit]  # type: ignore[union-attr]
        if not math.isfinite(number) or not low <= number <= high:
            scale, shown = (1000.0, "ms") if units is _TIME else (1.0, first)
            self.fail(line, f"{what} '{value}' is out of range {low * scale:g}..{high * scale:g} {shown}")
        return number

    def known(self, entry: dict, keys: tuple[str, ...], what: str, table: str, name: str) -> None:
        for key in entry:
            if key not in keys:
                self.fail(self.line_of(table, name),
                          f"unknown key '{key}' for {what} (it takes {', '.join(keys)})")

    def read(self, root: dict) -> Bench:
        for part, value in root.items():
            if part not in ("relays", "inputs", "channels", "simulate"):
                self.fail(self.line_of(part), f"unknown part '{part}': a bench file has relays, "
                                              "inputs, channels and simulate")
            if not isinstance(value, dict):
                self.fail(self.line_of(part), f"part '{part}' must be a table")
        for part, kind, count, names in (("relays", "relay", RELAYS, self.bench.relays),
                                         ("inputs", "input", INPUTS, self.bench.inputs)):
            for name, value in root.get(part, {}).items():
                self.name(part, name)
                line = self.line_of(part, name)
                self.give(kind, names, name, self.number(value, kind, count, name, line), line)
        for name, value in root.get("channels", {}).items():
            self.name("channels", name)
            self.channel(name, value, self.line_of("channels", name))
        self.simulation(root.get("simulate", {}))
        return self.bench

    def channel(self, name: str, value: object, line: int) -> None:
        what = f"channel '{name}'"
        if not isinstance(value, dict):
            number = self.number(value, "channel", CHANNELS, name, line)
            self.give("channel", self.bench.channels, name, number, line)
            return
        self.known(value, ("channel", "min", "max"), what, "channels", name)
        if "channel" not in value:
            self.fail(line, f"{what} needs its number: channel = 0..{CHANNELS - 1}")
        number = self.number(value["channel"], "channel", CHANNELS, name, line)
        self.give("channel", self.bench.channels, name, number, line)
        celsius = number == THERMISTOR_CHANNEL and any(
            isinstance(value.get(key), str) and value[key].rstrip().endswith(("degC", "C"))
            for key in ("min", "max"))
        units, low, high = (_CELSIUS, -40.0, 125.0) if celsius else (_VOLTS, -40.0, 40.0)
        bounds = [self.quantity(value[key], f"{what} {key}", units, low, high, line)
                  if key in value else None for key in ("min", "max")]
        if bounds[0] is not None and bounds[1] is not None and bounds[0] > bounds[1]:
            self.fail(line, f"{what} min lies above its max")
        if bounds != [None, None]:
            self.bench.limits[number] = Limits(bounds[0], bounds[1], celsius)

    def expression(self, text: object, what: str, line: int) -> None:
        if not isinstance(text, str):
            self.fail(line, f"{what} must be a string naming relays")
        words = re.findall(r"\(|\)|[^\s()]+", text)  # type: ignore[arg-type]
        shown = f"relay expression '{text}'"
        depth, want_name = 0, True
        for word in words:
            if want_name and word == "not":
                continue
            if want_name and word == "(":
                depth += 1
            elif want_name:
                if word in (")", "and", "or"):
                    self.fail(line, f"{what}: {shown}: '{word}' where a relay's name should be")
                if word not in self.bench.relays:
                    self.fail(line, f"{what}: {shown}: '{word}' names no relay of the bench")
                want_name = False
            elif word == ")" and depth > 0:
                depth -= 1
            elif word in ("and", "or"):
                want_name = True
            else:
                self.fail(line, f"{what}: {shown}: '{word}' where the expression should end")
        if want_name:
            self.fail(line, f"{what}: {shown}: a relay's name is missing at the end")
        if depth:
            self.fail(line, f"{what}: {shown}: a '(' is never closed")

    def simulation(self, simulate: dict) -> None:
        for part, table in simulate.items():
            if part not in ("inputs", "channels"):
                self.fail(self.line_of(f"simulate.{part}"),
                          f"unknown part 'simulate.{part}': it has inputs and channels")
            kind = part[:-1]
            names = self.bench.inputs if kind == "input" else self.bench.channels
            for name, entry in table.items():
                line = self.line_of(f"simulate.{part}", name)
                what = f"{kind} '{name}'"
                if name not in names:
                    self.fail(line, f"'{name}' names no {kind} of the bench (name it under [{part}])")
                if not isinstance(entry, dict):
                    self.fail(line, f"{what} must be a table")
                self.answer(kind, names[name], entry, what, f"simulate.{part}", name, line)

    def answer(self, kind: str, number: int, entry: dict, what: str, table: str, name: str,
               line: int) -> None:
        if kind == "input":
            shape = {"follows": None, "delay": (_TIME, 0.0, 60.0)}
            needs = ("follows",)
        elif number == THERMISTOR_CHANNEL:
            shape = {"heats": None, "from": (_CELSIUS, -39.9, 125.0), "rise": (_RATE, 0.0, 100.0),
                     "fall": (_RATE, 0.0, 100.0), "up_to": (_CELSIUS, -39.9, 125.0)}
            needs = ("heats", "rise", "up_to")
        else:
            shape = {"when": None, "on": (_VOLTS, -40.0, 40.0), "off": (_VOLTS, -40.0, 40.0),
                     "delay": (_TIME, 0.0, 60.0), "ramp": (_TIME, 0.0, 3600.0),
                     "noise": (_VOLTS, 0.0, 5.0)}
            needs = ("when", "on")
        self.known(entry, tuple(shape), what, table, name)
        for key in needs:
            if key not in entry:
                self.fail(line, f"{what} needs '{key}'")
        values = {}
        for key, value in entry.items():
            rule = shape[key]
            if rule is None:
                self.expression(value, f"{what} {key}", line)
            else:
                values[key] = self.quantity(value, f"{what} {key}", *rule, line)
        if "up_to" in values and values["up_to"] < values.get("from", 25.0):
            self.fail(line, f"{what} up_to lies below where it starts (from)")


def parse_bench(text: str, path: str) -> Bench:
    try:
        root = tomllib.loads(text)
    except tomllib.TOMLDecodeError as error:
        found = re.search(r"\(at line (\d+)", str(error))
        message = re.sub(r"\s*\(at line \d+, column \d+\)", "", str(error))
        raise BenchFileError(f"{path}:{found.group(1) if found else 1}: {message}") from None
    return _Reader(text, path).read(root)


def judge(limits: Limits, volts: float, celsius: float | None) -> str:
    """Which limit a reading broke ("" when within)."""
    if limits.celsius:
        if celsius is None:
            return "outside the thermistor's table"
        value, unit, places = celsius, "degC", 2
    else:
        value, unit, places = volts, "V", 3
    if limits.low is not None and value < limits.low:
        return f"below min {limits.low:.{places}f} {unit}"
    if limits.high is not None and value > limits.high:
        return f"above max {limits.high:.{places}f} {unit}"
    return ""
