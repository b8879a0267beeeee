"""The bench file (tovrik-bench(5)): names for the board's lines and limits
for its channels, read and checked by libtovrik-bench, the reader the tools
use, so that a script takes a file exactly as tovrik-io does.

A file with a mistake raises BenchFileError, the tools' own line naming the
file, the line and what is wrong, before the board is touched.
"""

from __future__ import annotations

import ctypes
import errno
import json
import operator
import os
import warnings
from collections.abc import Callable
from dataclasses import dataclass, field

from . import _driver
from ._facts import facts

DEFAULT_BENCH_FILE = "bench.toml"
BENCH_VARIABLE = "TOVRIK_BENCH"

# Words the tools give a meaning of their own: never a line's name (the
# reader refuses a bench file naming a line so).
GRAMMAR_WORDS = frozenset({"all", "none", "on", "off", "high", "low", "and", "or", "not"})

# Room for the reader's one line with a long path in it, escaped.
_REASON_SIZE = 32768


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
        board = facts()
        count = {"relay": board.relays, "input": board.inputs, "channel": board.channels}[kind]
        if isinstance(word, str):
            if word in GRAMMAR_WORDS:
                raise ValueError(f"{kind} {word!r} is a word of the tools' own, not a {kind}: "
                                 f"give a number 0..{count - 1} or a name")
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


def bench_path(bench: str | os.PathLike[str] | None | bool) -> str:
    """The file to read: the argument, else $TOVRIK_BENCH, else ./bench.toml
    when there; "" for none (and for bench=False)."""
    if bench is False:
        return ""
    if bench is not None and bench is not True:
        return os.fspath(bench)
    if os.environ.get(BENCH_VARIABLE):
        return os.environ[BENCH_VARIABLE]
    return DEFAULT_BENCH_FILE if os.path.exists(DEFAULT_BENCH_FILE) else ""


def load_bench(bench: str | os.PathLike[str] | None | bool) -> Bench:
    """The bench file bench_path() names, read and checked; an empty Bench
    without one.  BenchFileError when a file named (the argument or
    $TOVRIK_BENCH) cannot be read or has a mistake; a ./bench.toml found by
    default that cannot be used gives one UserWarning and an empty Bench, so
    that lines by number still work (relays_off() above all)."""
    path = bench_path(bench)
    if not path:
        return Bench()
    calls = _driver.bench_calls()
    named = os.fsencode(path)
    try:
        return _bench_from(lambda why: calls.tovrik_bench_read(named, why, len(why)), path)
    except BenchFileError as refused:
        if bench not in (None, True) or os.environ.get(BENCH_VARIABLE):
            raise
        warnings.warn(f"./{DEFAULT_BENCH_FILE} not used ({refused}); lines are taken by number "
                      "(bench=False skips the file)", UserWarning, stacklevel=3)
        return Bench()


def parse_bench(text: str | bytes, path: str) -> Bench:
    """text checked as the bench file path (the name its messages give)."""
    calls = _driver.bench_calls()
    data = text.encode() if isinstance(text, str) else text
    named = os.fsencode(path)
    return _bench_from(lambda why: calls.tovrik_bench_parse(data, len(data), named, why, len(why)),
                       path)


def _bench_from(read: Callable[[ctypes.Array[ctypes.c_char]], int | None], path: str) -> Bench:
    """The Bench from the reader's JSON; BenchFileError with its line."""
    calls = _driver.bench_calls()
    why = ctypes.create_string_buffer(_REASON_SIZE)
    pointer = read(why)
    if not pointer:
        if ctypes.get_errno() == errno.ENOMEM:
            raise MemoryError(why.value.decode(errors="replace"))
        raise BenchFileError(why.value.decode(errors="replace"))
    try:
        given = json.loads(ctypes.string_at(pointer))
    finally:
        calls.tovrik_bench_free(pointer)
    return Bench(
        path=path,
        relays=given["relays"],
        inputs=given["inputs"],
        channels=given["channels"],
        limits={entry["channel"]: Limits(entry.get("min"), entry.get("max"), entry["unit"] == "degC")
                for entry in given["limits"]},
    )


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
