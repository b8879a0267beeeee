"""The board's facts (the counts of its lines, its thermistor channel, its
converter's scale), as libtovrik-bench gives them: the numbers the driver
and the bench file reader were built with, read once per process."""

from __future__ import annotations

import functools
import json
from typing import NamedTuple

from . import _driver


class BoardFacts(NamedTuple):
    relays: int  # relays 0..relays-1
    inputs: int  # digital inputs 0..inputs-1
    channels: int  # analog channels 0..channels-1
    thermistor_channel: int  # the channel that carries the thermistor
    counts_per_volt: int  # converter counts per volt, signed
    temp_invalid: float  # what the driver's conversion answers outside the thermistor's table


@functools.cache
def facts() -> BoardFacts:
    """The facts, from the library on first use; BoardError when it cannot
    be loaded."""
    given = json.loads(_driver.bench_calls().tovrik_bench_board())
    return BoardFacts(**{name: given[name] for name in BoardFacts._fields})
