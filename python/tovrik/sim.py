"""The simulated board's side: what the bench around the unit would do.

A SimBoard sets what the simulated board's inputs and channels show, makes a
fault, and reads back the relays the board latched and the relay transfers
it saw, through the simulated library's own control calls (tovrik_sim.h in
libtovrik-sim.so.1) rather than by running tovrik-sim.  It works on the same
state file as Board(simulated=True) in this process ($TOVRIK_SIM_STATE, else
the default place) and while any program uses the board:

    import tovrik, tovrik.sim

    with tovrik.Board(simulated=True) as board, tovrik.sim.SimBoard() as sim:
        sim.set_input(3, 1)
        sim.set_celsius(25)
        assert board.input(3) == 1 and board.celsius() == 25.0

Bad values raise ValueError with tovrik-sim's own words and ranges ("channel
11 is out of range 0..10") and change nothing; a state file that cannot be
used raises BoardError.
"""

from __future__ import annotations

import ctypes
import errno
import operator
from types import TracebackType
from typing import NamedTuple

from . import _driver, _words
from ._board import shown_celsius
from ._errors import BoardError
from ._facts import facts

__all__ = ["FAULTS", "RelayTransfer", "SimBoard"]

# The faults by tovrik-sim's words.
FAULTS = ("none", "no-board", "adc-stuck")

_REASON_SIZE = 8192
_TRANSFERS_A_CALL = 128


class RelayTransfer(NamedTuple):
    """One relay transfer the board saw."""

    relays: frozenset[int]  # the relays on after its latch
    writes: int  # relay-port writes, 43 in a whole transfer
    whole: bool  # all 20 relays known and the relay port's protocol kept


def _relay_set(bits: int) -> frozenset[int]:
    return frozenset(n for n in range(facts().relays) if bits >> n & 1)


def _level(level: object) -> int:
    """0 or 1 from 0, 1, a bool or the tools' words (on, off, high, low)."""
    return _words.level(level, "input level")


class SimBoard:
    """The simulated board's state file, opened for control until close()
    (or the end of a with block).  SimBoard(path) opens another state file
    than this process's board's."""

    def __init__(self, path: str | None = None) -> None:
        self._calls = _driver.sim_calls(_driver.load(True))
        why = ctypes.create_string_buffer(_REASON_SIZE)
        encoded = None if path is None else path.encode()
        self._handle = self._calls.tovrik_sim_open(encoded, why, len(why))
        if not self._handle:
            raise BoardError(why.value.decode(errors="replace") or "the state file cannot be used")
        self._relay_from = ctypes.c_uint64(self._calls.tovrik_sim_relay_mark(self._handle))

    def close(self) -> None:
        """Unmaps the state file; the board keeps what was set."""
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            self._calls.tovrik_sim_close(handle)

    def __enter__(self) -> SimBoard:
        return self

    def __exit__(
        self,
        kind: type[BaseException] | None,
        error: BaseException | None,
        trace: TracebackType | None,
    ) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def _live(self) -> int:
        if not self._handle:
            raise BoardError("this SimBoard is closed")
        return self._handle

    def _result(self, code: int, why: ctypes.Array[ctypes.c_char]) -> None:
        """Nothing for 0; for -1, the call's reason as ValueError when errno
        says a bad argument (EINVAL), else as BoardError."""
        if code == 0:
            return
        message = why.value.decode(errors="replace")
        raise ValueError(message) if ctypes.get_errno() == errno.EINVAL else BoardError(message)

    def set_input(self, n: int, level: int | bool | str) -> None:
        """Digital input n (0..31) at level 0 or 1 (also True/False or
        "on"/"off"/"high"/"low"), as `tovrik-sim input N LEVEL`."""
        value = _level(level)
        why = ctypes.create_string_buffer(_REASON_SIZE)
        number = operator.index(n)
        self._result(self._calls.tovrik_sim_set_input(self._live(), number, value, why, len(why)), why)

    def set_inputs(self, bits: int) -> None:
        """All 32 inputs, bit n = input n, as `tovrik-sim inputs HEX`."""
        word = operator.index(bits)
        if not 0 <= word <= 0xFFFFFFFF:
            raise ValueError(
                f"inputs '{word:#x}' is not a hex word of 1 to 8 digits (bit n = input n)"
            )
        self._calls.tovrik_sim_set_inputs(self._live(), word)

    def inputs(self) -> int:
        """The inputs as set, bit n = input n (what the board shows unless a
        fault stands in)."""
        return self._calls.tovrik_sim_inputs(self._live())

    def set_count(self, channel: int, count: int) -> None:
        """The word channel 0..10 converts to: a signed count -32768..32767
        or the 16-bit word 0..0xFFFF, as `tovrik-sim analog CH COUNT`."""
        why = ctypes.create_string_buffer(_REASON_SIZE)
        code = self._calls.tovrik_sim_set_count(
            self._live(), operator.index(channel), operator.index(count), why, len(why)
        )
        self._result(code, why)

    def set_volts(self, channel: int, volts: float) -> int:
        """Channel 0..10 at the count nearest volts (819 counts per volt), as
        `tovrik-sim analog CH 2.5V`; returns the count set."""
        why = ctypes.create_string_buffer(_REASON_SIZE)
        count = ctypes.c_int16()
        code = self._calls.tovrik_sim_set_volts(
            self._live(), operator.index(channel), float(volts), ctypes.byref(count), why, len(why)
        )
        self._result(code, why)
        return count.value

    def set_celsius(self, degc: float) -> float:
        """Channel 10 at the count whose temperature comes nearest degc
        (above -40 up to 125), as `tovrik-sim temp 25`; returns the
        temperature that count shows, as the console shows it (25.0)."""
        why = ctypes.create_string_buffer(_REASON_SIZE)
        shows = ctypes.c_double()
        code = self._calls.tovrik_sim_set_celsius(
            self._live(), float(degc), None, ctypes.byref(shows), why, len(why)
        )
        self._result(code, why)
        return shown_celsius(shows.value)

    def set_fault(self, fault: str) -> None:
        """A fault by tovrik-sim's word: "none", "no-board" (every input
        reads 1, every count -1) or "adc-stuck" (counts read -32768)."""
        why = ctypes.create_string_buffer(_REASON_SIZE)
        word = str(fault).encode()
        self._result(self._calls.tovrik_sim_set_fault(self._live(), word, why, len(why)), why)

    def at_rest(self) -> None:
        """Every input 0, every channel's count 0, no fault: the bench's
        world at rest.  The board's registers and relays are left alone."""
        self.set_inputs(0)
        for channel in range(facts().channels):
            self.set_count(channel, 0)
        self.set_fault("none")

    def latched_relays(self) -> frozenset[int]:
        """The relays as the board latched them (its outputs), not the relay
        shadow."""
        return _relay_set(self._calls.tovrik_sim_latched_relays(self._live()))

    def relay_transfers(self) -> list[RelayTransfer]:
        """The relay transfers the board completed since this SimBoard was
        opened or since the last call, oldest first (as many as the board's
        relay ring still holds: ninety-odd)."""
        handle = self._live()
        found: list[RelayTransfer] = []
        buffer = (_driver.SimTransfer * _TRANSFERS_A_CALL)()
        while True:
            count = self._calls.tovrik_sim_relay_transfers(
                handle, ctypes.byref(self._relay_from), buffer, _TRANSFERS_A_CALL
            )
            for transfer in buffer[:count]:
                whole = transfer.relays_known == facts().relays and transfer.departures == 0
                found.append(RelayTransfer(_relay_set(transfer.relays_on), transfer.writes, whole))
            if count < _TRANSFERS_A_CALL:
                return found

    def reset(self, force: bool = False) -> None:
        """Powers the board up afresh, as `tovrik-sim reset`: inputs, counts
        and fault back to 0 / none, registers, relays and the BIOS data area
        cleared.  Refused with BoardError while programs (this one's Board
        too) use the board, unless force=True."""
        why = ctypes.create_string_buffer(_REASON_SIZE)
        code = self._calls.tovrik_sim_reset(self._live(), 1 if force else 0, why, len(why))
        if code != 0:
            message = why.value.decode(errors="replace")
            raise BoardError(f"{message}; or reset(force=True) to power the board up under it")
