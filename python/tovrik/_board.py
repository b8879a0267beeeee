"""The Board: one open board of this process, over the driver's C calls."""

from __future__ import annotations

import contextlib
import ctypes
import operator
import threading
from collections.abc import Callable, Iterator
from types import TracebackType

from . import _driver
from ._errors import BoardError

RELAY_COUNT = 20  # relays 0..19
DIGITAL_INPUTS = 32  # inputs 0..31
ANALOG_CHANNELS = 11  # channels 0..10
THERMISTOR_CHANNEL = 10  # the channel that carries the thermistor

# What the driver's conversion answers outside the thermistor's table: the
# single-precision number nearest 999.99, widened.
_TEMP_INVALID = ctypes.c_float(999.99).value

# Room for the library's one-line reason when the board cannot be opened,
# with a state file's path of any length in it.
_REASON_SIZE = 8192

# One open Board per process: the driver keeps one claim on the board for
# the whole process, so a second Board could only share it or end it.
_process_lock = threading.Lock()
_board_open = False


def _checked(number: int, limit: int, what: str) -> int:
    """number as an int in 0..limit-1; TypeError for a non-integer, ValueError
    outside the range."""
    value = operator.index(number)
    if not 0 <= value < limit:
        raise ValueError(f"{what} {value} is out of range 0..{limit - 1}")
    return value


class Board:
    """The Tovrik board, opened for this program until close().

    Board() opens the real board (libtovrik.so.1, which needs root or the
    capability CAP_SYS_RAWIO), Board(simulated=True) the simulated one
    (libtovrik-sim.so.1, whose state file is $TOVRIK_SIM_STATE or the default
    path).  The board is shared: the console, the tools and other programs
    use it at the same time, each driver operation whole.  Opening also sets
    the board up as the console does at its start (the control register and
    one settling conversion); the relays keep their state.

    Use it in a with block, or call close(), to give the board back; it is
    also given back when the Board is collected or the process ends.  A
    process has at most one open Board at a time.

    with board.control(): keeps other programs' hands off the relays for the
    block (they still read everything); while another program holds relay
    control, relay_set and relay_clear raise BoardError naming it.

    Numbers out of range (an input outside 0..31, a relay outside 0..19, a
    channel outside 0..10) raise ValueError before anything reaches the
    board.  The C driver itself silently does nothing for such numbers (an
    input number is even taken modulo 32); this class checks first, so a bench
    script cannot mistake a typo for a reading.

    Each call is one fresh access to the board; nothing is cached.  Calls from
    several threads run one at a time.

    A board lost while open (the simulated board's state file cut short,
    removed, replaced or written over) makes the call that notices it, and
    every later one, raise BoardError with the library's one-line reason;
    the interpreter goes on, so with blocks and finally clauses run.
    """

    def __init__(self, simulated: bool = False) -> None:
        """Loads the driver library and opens the board.

        Raises BoardError, with the library's reason as its message, when the
        board cannot be opened (the simulated board's state file is refused,
        no permission for the real board's ports), when the library cannot be
        loaded, or when another Board of this process is open.  Other
        programs using the board are no reason.  It never ends the
        interpreter.
        """
        global _board_open
        self._simulated = bool(simulated)
        self._open = False
        self._lock = threading.Lock()
        self._library = _driver.load(self._simulated)
        with _process_lock:
            if _board_open:
                raise BoardError(
                    "another Board of this process is open: close it first "
                    "(one open Board per process)"
                )
            why = ctypes.create_string_buffer(_REASON_SIZE)
            if self._library.tovrik_open(why, len(why)) != 0:
                reason = why.value.decode(errors="replace")
                raise BoardError(reason or "the board cannot be opened")
            _board_open = True
            self._open = True
        self._why = ctypes.create_string_buffer(_REASON_SIZE)
        with self._lock:
            self._driver().io_init(0)
            self._told()

    def close(self) -> None:
        """Gives the board back (this program leaves its users, and its relay
        control ends).  The relays stay as they are.  Closing a closed Board
        does nothing; every reading and switch on it then raises BoardError
        (version still answers: it touches nothing)."""
        global _board_open
        with _process_lock, self._lock:
            if self._open:
                self._open = False
                _board_open = False
                self._library.tovrik_close()

    def __enter__(self) -> Board:
        return self

    def __exit__(
        self,
        kind: type[BaseException] | None,
        error: BaseException | None,
        trace: TracebackType | None,
    ) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_open", False):
            self.close()

    def __repr__(self) -> str:
        board = "simulated" if self._simulated else "real"
        state = "open" if self._open else "closed"
        return f"<tovrik.Board {board}, {state}>"

    @property
    def simulated(self) -> bool:
        """True for the simulated board, False for a real one."""
        return self._simulated

    @property
    def closed(self) -> bool:
        """True once close() gave the board back."""
        return not self._open

    @property
    def version(self) -> str:
        """The driver's version, "1.2"."""
        value = self._library.io_version(0)
        return f"{value // 10}.{value % 10}"

    def input(self, n: int) -> int:
        """Digital input n (0..31): 0 or 1, exactly as the board shows it.
        ValueError outside 0..31 (the C driver would read n modulo 32)."""
        n = _checked(n, DIGITAL_INPUTS, "input")
        with self._lock:
            level = self._driver().digital_in(n)
            self._told()
            return level

    def inputs(self) -> int:
        """All 32 digital inputs as one word, bit n = input n, read one input
        after the other as the console reads them."""
        with self._lock:
            driver = self._driver()
            word = 0
            for n in range(DIGITAL_INPUTS):
                word |= driver.digital_in(n) << n
            self._told()
            return word

    def relay_set(self, n: int) -> None:
        """Switches relay n (0..19) on: the driver sets its bit in the shared
        relay shadow and sends all 20 relays to the board.  ValueError outside
        0..19 (the C driver would silently do nothing)."""
        n = _checked(n, RELAY_COUNT, "relay")
        with self._lock:
            self._switch(self._driver().relay_set, n)

    def relay_clear(self, n: int) -> None:
        """Switches relay n (0..19) off, as relay_set switches it on.
        ValueError outside 0..19 (the C driver would silently do nothing)."""
        n = _checked(n, RELAY_COUNT, "relay")
        with self._lock:
            self._switch(self._driver().relay_clear, n)

    @contextlib.contextmanager
    def control(self) -> Iterator[Board]:
        """Relay control for the with block: other programs' relay commands
        are refused meanwhile (they still read).  BoardError, naming the
        holder, when another program holds it.  Ends with the block, with
        close(), or with the process."""
        why = ctypes.create_string_buffer(_REASON_SIZE)
        with self._lock:
            if self._driver().tovrik_control(why, len(why)) != 0:
                raise BoardError(why.value.decode(errors="replace"))
        try:
            yield self
        finally:
            with self._lock:
                if self._open:
                    self._library.tovrik_release_control()

    def users(self) -> list[tuple[int, str]]:
        """The programs using the board, this one among them: (pid, command
        name) each."""

        class _User(ctypes.Structure):
            _fields_ = [("pid", ctypes.c_int32), ("name", ctypes.c_char * 16)]

        listed = (_User * 64)()
        with self._lock:
            count = self._driver().tovrik_users(listed, len(listed))
        return [
            (user.pid, user.name.decode(errors="replace")) for user in listed[: min(count, 64)]
        ]

    def _switch(self, operation: Callable[[int], int], n: int) -> None:
        """A relay command, refused with BoardError while another program
        holds relay control (self._lock held)."""
        why = ctypes.create_string_buffer(_REASON_SIZE)
        if self._library.tovrik_control_holder(why, len(why)) != 0:
            raise BoardError(why.value.decode(errors="replace"))
        operation(n)
        self._told()
        if self._library.tovrik_control_holder(why, len(why)) != 0:
            raise BoardError(why.value.decode(errors="replace"))

    def relays(self) -> set[int]:
        """The relays that are on, from the shared relay shadow: what the
        board was last sent by any program using the driver, this one or an
        earlier one."""
        with self._lock:
            bits = self._driver().tovrik_relays()
            self._told()
        return {n for n in range(RELAY_COUNT) if bits >> n & 1}

    def count(self, channel: int) -> int:
        """One conversion of analog channel 0..10: the converter's count,
        signed (-32768..32767; 819 counts per volt).  ValueError outside 0..10
        (the C driver would hand the channel number back as if it were a
        count)."""
        channel = _checked(channel, ANALOG_CHANNELS, "channel")
        with self._lock:
            raw = self._driver().analog_in(channel)
            self._told()
            return ctypes.c_int16(raw).value

    def volts(self, channel: int) -> float:
        """One conversion of analog channel 0..10 in volts, as the console
        shows it (the signed count / 819).  ValueError outside 0..10."""
        channel = _checked(channel, ANALOG_CHANNELS, "channel")
        with self._lock:
            driver = self._driver()
            raw = driver.analog_in(channel)
            self._told()
            return driver.tovrik_volts(raw)

    def celsius(self) -> float | None:
        """One conversion of the thermistor channel (10) in degC, as the
        console shows it, or None when the reading is outside the thermistor's
        table (the console shows 999.99 there)."""
        with self._lock:
            driver = self._driver()
            raw = driver.analog_in(THERMISTOR_CHANNEL)
            self._told()
            degc = driver.tovrik_celsius(raw)
        return None if degc == _TEMP_INVALID else degc

    def _channel(self, channel: int) -> tuple[int, float, float | None]:
        """One conversion of a channel as count, volts and, for the
        thermistor channel, degC (None outside the table or on another
        channel), so that one printed line shows one reading."""
        channel = _checked(channel, ANALOG_CHANNELS, "channel")
        with self._lock:
            driver = self._driver()
            raw = driver.analog_in(channel)
            self._told()
            volts = driver.tovrik_volts(raw)
            degc = driver.tovrik_celsius(raw) if channel == THERMISTOR_CHANNEL else _TEMP_INVALID
        return ctypes.c_int16(raw).value, volts, None if degc == _TEMP_INVALID else degc

    def _driver(self) -> ctypes.CDLL:
        """The library, for a call on the open board (self._lock held).  A
        closed Board must not reach it: the driver would claim the board anew
        on its first access, and end the process when it cannot."""
        if not self._open:
            raise BoardError("this Board is closed")
        self._told()
        return self._library

    def _told(self) -> None:
        """Raises BoardError with the library's one-line reason once the
        board was lost under this Board (its state file cut short, removed,
        replaced or written over): what was read since is not the board's.
        The library never ends the interpreter for it, so with blocks and
        finally clauses run and files are flushed (self._lock held)."""
        if self._library.tovrik_check(self._why, len(self._why)) != 0:
            reason = self._why.value.decode(errors="replace")
            raise BoardError(reason or "the board was lost")
