"""The record of a bench test session: the bench it ran on, each test with
its outcome, times and measurements, in the fields test engineers keep
(after OpenHTF's test record: dut_id, station_id, phases with measurements,
times in milliseconds since the epoch), and the same facts as JUnit XML
properties."""

from __future__ import annotations

import hashlib
import json
import os
import socket
import time
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any

from . import __version__
from ._measure import FAIL, PASS, Measurement

if TYPE_CHECKING:
    from ._board import Board

ERROR = "ERROR"
SKIP = "SKIP"


def _millis(seconds: float) -> int:
    return int(round(seconds * 1000))


def bench_facts(board_name: str, board: Board | None, dut: str, station: str) -> dict[str, str]:
    """The facts of the bench a session ran on: the board, the driver
    library and its version, the bench file and its SHA-256, the unit under
    test's serial and the station; "" for what is not known (no board
    opened, no bench file)."""
    bench_file = board.bench.path if board is not None else ""
    digest = ""
    if bench_file:
        with open(bench_file, "rb") as read:
            digest = hashlib.sha256(read.read()).hexdigest()
        bench_file = os.path.abspath(bench_file)
    return {
        "board": board_name,
        "library": board.library if board is not None else "",
        "library_version": board.library_version if board is not None else "",
        "package_version": __version__,
        "bench_file": bench_file,
        "bench_sha256": digest,
        "dut_id": dut,
        "station_id": station or socket.gethostname(),
    }


def measurement_properties(measurement: Measurement) -> list[tuple[str, str]]:
    """A measurement as JUnit XML properties: measurement.NAME.value, .unit,
    .low, .high and .outcome ("" for none)."""
    key = f"measurement.{measurement.name}"

    def text(number: float | None) -> str:
        return "" if number is None else f"{number:g}"

    return [
        (f"{key}.value", text(measurement.value)),
        (f"{key}.unit", measurement.unit),
        (f"{key}.low", text(measurement.low)),
        (f"{key}.high", text(measurement.high)),
        (f"{key}.outcome", measurement.outcome),
    ]


def _measurement_json(measurement: Measurement) -> dict[str, Any]:
    return {
        "name": measurement.name,
        "line": measurement.line,
        "measured_value": measurement.value,
        "units": measurement.unit,
        "lower_limit": measurement.low,
        "upper_limit": measurement.high,
        "outcome": measurement.outcome,
        "time_millis": _millis(measurement.time),
    }


@dataclass
class Phase:
    """One test: its outcome over setup, call and teardown."""

    name: str
    start: float
    end: float = 0.0
    outcome: str = PASS
    message: str = ""
    measurements: list[Measurement] = field(default_factory=list)


@dataclass
class SessionRecord:
    """The whole session, written as JSON by write()."""

    start: float = field(default_factory=time.time)
    facts: dict[str, str] = field(default_factory=dict)
    phases: dict[str, Phase] = field(default_factory=dict)

    def report(self, name: str, when: str, outcome: str, start: float, stop: float,
               message: str) -> None:
        """One of a test's stages as pytest reported it ("passed",
        "failed", "skipped"): a failure in the test is FAIL, one in its
        setup or teardown ERROR; the first one's message is kept."""
        phase = self.phases.setdefault(name, Phase(name, start))
        phase.end = max(phase.end, stop)
        if phase.outcome != PASS or outcome == "passed":
            return
        if outcome == "skipped":
            phase.outcome = SKIP
        else:
            phase.outcome = FAIL if when == "call" else ERROR
        phase.message = message

    def outcome(self) -> str:
        outcomes = {phase.outcome for phase in self.phases.values()}
        return FAIL if FAIL in outcomes else ERROR if ERROR in outcomes else PASS

    def as_json(self, end: float) -> dict[str, Any]:
        return {
            "dut_id": self.facts.get("dut_id", ""),
            "station_id": self.facts.get("station_id", ""),
            "start_time_millis": _millis(self.start),
            "end_time_millis": _millis(end),
            "outcome": self.outcome(),
            "metadata": {k: v for k, v in self.facts.items() if k not in ("dut_id", "station_id")},
            "phases": [
                {
                    "name": phase.name,
                    "outcome": phase.outcome,
                    "message": phase.message,
                    "start_time_millis": _millis(phase.start),
                    "end_time_millis": _millis(phase.end),
                    "measurements": [_measurement_json(m) for m in phase.measurements],
                }
                for phase in self.phases.values()
            ],
        }

    def write(self, path: str) -> None:
        """The record as JSON into path, whole or not at all (written beside
        it, then renamed)."""
        text = json.dumps(self.as_json(time.time()), indent=2) + "\n"
        partial = f"{path}.partial"
        with open(partial, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(partial, path)
