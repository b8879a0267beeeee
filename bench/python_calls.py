"""What a Board's calls cost from Python on the simulated board, beside a
bare ctypes call into the same library, and how soon wait_input sees an
input change.  Timings are printed, never checked.

    TOVRIK_LIBRARY_PATH=build/packaging PYTHONPATH=python \\
        TOVRIK_SIM_STATE=/tmp/bench.state python3 bench/python_calls.py

Beside today's calls it times the ones they replaced, rebuilt here: inputs()
as 32 calls of digital_in under the Board's lock, and input() with a lock, a
range check through operator.index and an attribute lookup of the library.
"""

from __future__ import annotations

import operator
import statistics
import sys
import threading
import time
import timeit

import tovrik
import tovrik.sim
from tovrik import _driver

REPEATS = 7
LATENCY_SAMPLES = 300


def per_call(statement, number: int = 200_000) -> float:
    """The best of REPEATS runs, in microseconds a call."""
    runs = timeit.repeat(statement, number=number, repeat=REPEATS)
    return min(runs) / number * 1e6


def _checked(number: int, limit: int, what: str) -> int:
    value = operator.index(number)
    if not 0 <= value < limit:
        raise ValueError(f"{what} {value} is out of range 0..{limit - 1}")
    return value


class Before:
    """input() and inputs() as a Board made them before: each call through
    the lock, a range check and the library looked up by a method."""

    def __init__(self, library) -> None:
        self._library = library
        self._lock = threading.Lock()
        self._open = True

    def _driver(self):
        if not self._open:
            raise tovrik.BoardError("this Board is closed")
        return self._library

    def input(self, n: int) -> int:
        n = _checked(n, 32, "input")
        with self._lock:
            return self._driver().digital_in(n)

    def inputs(self) -> int:
        with self._lock:
            driver = self._driver()
            word = 0
            for n in range(32):
                word |= driver.digital_in(n) << n
            return word


def main() -> int:
    board = tovrik.Board(simulated=True)
    library = _driver.load(True).calls
    bare = library.digital_in
    before = Before(library)

    bare_us = per_call(lambda: bare(3))
    rows = [
        ("bare ctypes call (digital_in)", bare_us),
        ("input(n), before", per_call(lambda: before.input(3))),
        ("input(n)", per_call(lambda: board.input(3))),
        ("inputs(), before: 32 calls", per_call(before.inputs, 20_000)),
        ("inputs()", per_call(board.inputs)),
        ("count(ch)", per_call(lambda: board.count(4), 50_000)),
        ("counts(), every channel", per_call(board.counts, 20_000)),
    ]
    print(f"{'call':34} {'us':>8} {'bare calls':>11}")
    for name, us in rows:
        print(f"{name:34} {us:8.3f} {us / bare_us:11.2f}")

    # wait_input: the time from the change's store to the wait's return.
    sim = tovrik.sim.SimBoard()
    latencies = []
    for _ in range(LATENCY_SAMPLES):
        sim.set_input(9, 0)
        changed = []
        flip = threading.Timer(0.002, lambda: (sim.set_input(9, 1), changed.append(time.perf_counter())))
        flip.start()
        board.wait_input(9, 1, timeout=1.0)
        seen = time.perf_counter()
        flip.join()
        latencies.append((seen - changed[0]) * 1e3)
    latencies.sort()
    print(
        f"wait_input: a change seen after {statistics.median(latencies):.3f} ms (median), "
        f"{latencies[int(len(latencies) * 0.99) - 1]:.3f} ms (99th percentile), "
        f"{latencies[-1]:.3f} ms (worst) of {LATENCY_SAMPLES}"
    )
    sim.close()
    board.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
