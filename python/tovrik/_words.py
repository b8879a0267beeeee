"""The words the tools take, taken the same way in Python: levels as 1/0,
on/off, high/low (any case, or a bool), and times with their unit ("200ms",
"1.5s"), where a bare number stays what the call always took (seconds in
Python, as time.sleep takes them).
"""

from __future__ import annotations

import math
import re

_LEVELS = {"1": 1, "on": 1, "high": 1, "0": 0, "off": 0, "low": 0}
_TIME = re.compile(r"([0-9]+(?:\.[0-9]+)?)(ms|s)", re.IGNORECASE)


def level(value: object, what: str = "level") -> int:
    """0 or 1 from 0, 1, a bool or one of the words; ValueError otherwise."""
    if isinstance(value, str):
        found = _LEVELS.get(value.lower())
    elif isinstance(value, (bool, int)) and value in (0, 1):
        found = int(value)
    else:
        found = None
    if found is None:
        raise ValueError(f"{what} {value!r} is not 0 or 1, off or on, low or high")
    return found


def seconds(value: object, what: str = "timeout") -> float:
    """A time in seconds, 0 or more: a number of seconds, or a text with its
    unit ("200ms", "1.5s"); ValueError otherwise."""
    if isinstance(value, str):
        match = _TIME.fullmatch(value.strip())
        if not match:
            raise ValueError(f"{what} {value!r} is not a time like 200ms or 1.5s")
        number = float(match.group(1))
        return number / 1000 if match.group(2).lower() == "ms" else number
    if isinstance(value, bool):
        raise ValueError(f"{what} {value!r} is not a number of seconds")
    number = float(value)  # type: ignore[arg-type]
    if not math.isfinite(number) or number < 0:
        raise ValueError(f"{what} {value!r} is not a number of seconds, 0 or more")
    return number
