"""A measurement: one reading of a channel or an input, judged against its
limits (the bench file's, or those given), kept with its unit and the time
it was taken, so that a test record can say what was measured."""

from __future__ import annotations

import math
import time
from dataclasses import dataclass
from typing import TYPE_CHECKING

from ._bench import Limits

if TYPE_CHECKING:
    from ._board import Board

PASS = "PASS"
FAIL = "FAIL"


class MeasurementFailure(AssertionError):
    """A measurement outside its limits: its message is the measurement's
    one line, with the value, the unit and the limits."""

    def __init__(self, measurement: Measurement) -> None:
        super().__init__(str(measurement))
        self.measurement = measurement


@dataclass(frozen=True)
class Measurement:
    """What was read, where, against which limits, and whether it passed."""

    name: str  # the line's name in the bench file, else "channel 4", "input 3"
    line: str  # "channel 4", "input 3"
    value: float | None  # None: the thermistor reads outside its table
    unit: str  # "V", "degC", or "" for an input's level
    low: float | None
    high: float | None
    outcome: str  # PASS or FAIL
    time: float  # seconds since the epoch, when it was read

    @property
    def passed(self) -> bool:
        return self.outcome == PASS

    def shown(self, number: float | None) -> str:
        """A value as the console shows it, with the unit."""
        if number is None:
            return "no temperature"
        places = {"V": 3, "degC": 2}.get(self.unit, 0)
        text = f"{number:.{places}f}" if places else f"{number:g}"
        return f"{text} {self.unit}".rstrip()

    def limits(self) -> str:
        """The limits in words: "2.400 V..2.600 V", "min 1", "no limits"."""
        if self.low is not None and self.high is not None:
            return f"{self.shown(self.low)}..{self.shown(self.high)}"
        if self.low is not None:
            return f"min {self.shown(self.low)}"
        if self.high is not None:
            return f"max {self.shown(self.high)}"
        return "no limits"

    def __str__(self) -> str:
        label = self.name if self.name == self.line else f"{self.name} ({self.line})"
        return f"{label}: {self.shown(self.value)}, limits {self.limits()}: {self.outcome}"


def _within(value: float | None, low: float | None, high: float | None) -> bool:
    if value is None or not math.isfinite(value):
        return False
    return (low is None or value >= low) and (high is None or value <= high)


def take(
    board: Board,
    line: int | str,
    *,
    low: float | None = None,
    high: float | None = None,
    unit: str | None = None,
    kind: str | None = None,
) -> Measurement:
    """One reading of line, judged: a name from the bench file (its channels
    first, then its inputs) or a number (a channel, or an input with
    kind="input").  The limits are low and high when either is given, else
    the bench file's for the channel, else none (the reading passes).  A
    channel reads in volts as the console shows them, in degC where its
    limits are in degC or unit="degC" (the thermistor's channel only); an
    input reads 0 or 1.  ValueError for a line that is no channel or input,
    or a unit the line cannot read in."""
    bench = board.bench
    if kind is None:
        if isinstance(line, str) and line not in bench.channels and line in bench.inputs:
            kind = "input"
        else:
            kind = "channel"
    if kind not in ("channel", "input"):
        raise ValueError(f"kind {kind!r} is not channel or input")
    number = bench.line(line, kind)
    name = bench.name_of(kind, number) or f"{kind} {number}"
    given = low is not None or high is not None
    if kind == "input":
        if unit not in (None, ""):
            raise ValueError(f"input {number} reads a level, not {unit}")
        value: float | None = board.input(number)
        unit = ""
    else:
        limits = Limits(low, high, unit == "degC") if given else bench.limits.get(number, Limits())
        if unit is None:
            unit = "degC" if limits.celsius else "V"
        if unit not in ("V", "degC"):
            raise ValueError(f"channel {number} reads in V or degC, not {unit}")
        if not given:
            low, high = limits.low, limits.high
        _, volts, degc = board._channel(number)
        if unit == "degC":
            if number != board._facts.thermistor_channel:
                raise ValueError(f"channel {number} carries no thermistor: it reads in V")
            value = None if degc is None else float(f"{degc:.2f}")
        else:
            value = float(f"{volts:.3f}")
    outcome = PASS if _within(value, low, high) else FAIL
    line_text = f"{kind} {number}"
    return Measurement(name, line_text, value, unit, low, high, outcome, time.time())
