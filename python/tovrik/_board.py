"""The Board: one open board of this process, over the driver's C calls."""

from __future__ import annotations

import contextlib
import ctypes
import operator
import os
import sys
import threading
import time
from collections.abc import Callable, Iterator
from types import TracebackType

from . import _driver
from . import _words
from ._bench import Bench, LimitFailure, judge, load_bench
from ._errors import BoardError
from ._facts import facts
from ._measure import Measurement, take

# How long wait_input rests between two reads: a change is seen within about
# this long (plus the system's timer slack), and a wait costs little CPU.
WAIT_POLL_SECONDS = 0.0002

# How long a call waits while another program is inside an operation on the
# board (the board's lock) before it raises BoardError naming that program
# and whether it is stopped.  An operation takes microseconds: a wait this
# long means the holder is stopped or hangs.
LOCK_WAIT_SECONDS = 5.0

_LOCK_STATES = {
    1: "which is running",
    2: "which is stopped: it keeps the board until it is continued",
    3: "in another pid namespace, whose state cannot be seen from here",
    4: "which ended inside an operation",
}


class _LockWait:
    """This process's waits for the board's lock (tovrik_wait_hooks): each
    ends after LOCK_WAIT_SECONDS, or when a signal handler raises in it (Ctrl-C:
    KeyboardInterrupt), and the call then raises that from told()."""

    def __init__(self, library: ctypes.CDLL) -> None:
        self._library = library
        self._raised: BaseException | None = None
        # Kept: the library calls it for as long as the process runs.
        self._give_up = _driver.GIVE_UP(self._asked)
        # A signal handler may raise as the callback is entered, before its
        # try: ctypes then hands the exception to sys.unraisablehook, where
        # it is kept for the next ask instead of being printed and lost.
        self._unraisable = sys.unraisablehook
        sys.unraisablehook = self._kept
        library.tovrik_wait_hooks(self._give_up, None, None)

    def _kept(self, unraisable: object) -> None:
        error = getattr(unraisable, "exc_value", None)
        if getattr(unraisable, "object", None) == self._asked and isinstance(error, BaseException):
            self._raised = error
            return
        self._unraisable(unraisable)  # type: ignore[arg-type]

    def _asked(self, waited_ms: int, _context: object) -> int:
        try:
            if self._raised is not None:
                return 1
            if waited_ms >= LOCK_WAIT_SECONDS * 1000:
                self._raised = BoardError(self._held(waited_ms))
                return 1
            return 0
        except BaseException as error:  # a signal handler's, such as KeyboardInterrupt
            self._raised = error
            return 1

    def _held(self, waited_ms: int) -> str:
        holder = _driver.Holder()
        if self._library.tovrik_lock_holder(ctypes.byref(holder)) != 0 or holder.state == 0:
            return f"gave up waiting for the board after {waited_ms / 1000:.1f} s"
        name = holder.name.decode(errors="replace")
        who = f"process {holder.pid}" + (f" ({name})" if name else "")
        state = _LOCK_STATES.get(holder.state, "")
        return (
            f"the board is held by {who}, {state}; gave up waiting after {waited_ms / 1000:.1f} s"
        )

    def told(self) -> None:
        """Raises what ended the last wait, once."""
        raised, self._raised = self._raised, None
        if raised is not None:
            raise raised


_lock_waits: _LockWait | None = None

# Room for the library's one-line reason when the board cannot be opened,
# with a state file's path of any length in it.
_REASON_SIZE = 8192

# One open Board per process: the driver keeps one claim on the board for
# the whole process, so a second Board could only share it or end it.
_process_lock = threading.Lock()
_board_open = False


def shown_volts(volts: float) -> float:
    """Volts as the console shows them, to 3 decimals ("%.3f")."""
    return float(f"{volts:.3f}")


def shown_celsius(degc: float) -> float:
    """degC as the console shows them, to 2 decimals ("%.2f")."""
    return float(f"{degc:.2f}")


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

    volts() and celsius() answer as the console shows them, rounded to 3 and
    2 decimals (25.0 where the console shows 25.00), so that a bench limit is
    checked against what a technician reads; exact=True gives the driver's
    unrounded value.

    A board lost while open (the simulated board's state file cut short,
    removed, replaced or written over) makes the call that notices it, and
    every later one, raise BoardError with the library's one-line reason;
    the interpreter goes on, so with blocks and finally clauses run.
    """

    def __init__(self, simulated: bool = False,
                 bench: str | os.PathLike[str] | None | bool = None) -> None:
        """Reads the bench file, loads the driver library and opens the board.

        The bench file (tovrik-bench(5)) is `bench`, else $TOVRIK_BENCH, else
        ./bench.toml when there (bench=False: none at all); its names are
        then taken wherever a number is (board.relay_set("uut_power"),
        board.volts("vsupply")) and check() judges its limits.  A file named
        with a mistake raises BenchFileError (a ValueError), one line with
        the file and the line, before the board is touched; a ./bench.toml
        found by default that cannot be used gives a UserWarning instead, and
        the board is taken by numbers alone.  No name is ever "all", "none",
        "on", "off", "high", "low", "and", "or" or "not".

        Raises BoardError, with the library's reason as its message, when the
        board cannot be opened (the simulated board's state file is refused,
        no permission for the real board's ports), when the library cannot be
        loaded, or when another Board of this process is open.  Other
        programs using the board are no reason.  It never ends the
        interpreter.
        """
        global _board_open, _lock_waits
        self._open = False
        self._bench = load_bench(bench)
        self._simulated = bool(simulated)
        self._lock = threading.Lock()
        library = _driver.load(self._simulated)
        # The counts and the thermistor's channel, as the library was built.
        self._facts = facts()
        self._inputs = self._facts.inputs  # read on every input(): kept at hand
        self._library = library.calls
        self._file = library.file
        self._read_input = library.fast.tovrik_input
        self._read_inputs = library.fast.tovrik_inputs
        self._word = ctypes.c_uint32()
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
            if _lock_waits is None:
                _lock_waits = _LockWait(self._library)
            self._waits = _lock_waits
            _board_open = True
            self._open = True
        self._why = ctypes.create_string_buffer(_REASON_SIZE)
        with self._lock:
            self._driver().io_init(0)
            self._told()

    @property
    def library(self) -> str:
        """The driver library this Board runs on, as it was loaded: a path
        inside $TOVRIK_LIBRARY_PATH, else the soname the system's loader
        found ("libtovrik-sim.so.1")."""
        return self._file

    def close(self) -> None:
        """Gives the board back (this program leaves its users, and its relay
        control ends).  The relays stay as they are
        (relays_off() first for a safe state).  Closing a closed Board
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
    def library_version(self) -> str:
        """The driver library's own version, as it runs ("1.2.0"; its
        tovrik_version()), not the driver's (version)."""
        packed = self._library.tovrik_version()
        return f"{packed >> 16}.{packed >> 8 & 0xFF}.{packed & 0xFF}"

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

    def input(self, n: int | str) -> int:
        """Digital input n (0..31): 0 or 1, exactly as the board shows it.
        ValueError outside 0..31 (the C driver would read n modulo 32)."""
        if n.__class__ is not int or not 0 <= n < self._inputs:
            n = self._bench.line(n, "input")
        with self._lock:
            if not self._open:
                raise BoardError("this Board is closed")
            level = self._read_input(n)
            if level < 0:
                self._told()
            return level

    def inputs(self) -> int:
        """All 32 digital inputs as one word, bit n = input n, read one input
        after the other as the console reads them (one call into the
        driver)."""
        with self._lock:
            if not self._open:
                raise BoardError("this Board is closed")
            if self._read_inputs(self._word) != 0:
                self._told()
            return self._word.value

    def wait_input(self, n: int | str, level: int | bool | str, timeout: float | str) -> bool:
        """Waits until digital input n (0..31) reads level (0 or 1, a bool,
        or as the tools take it: on/off, high/low): True as soon as it does
        (at once when it already does), False when timeout went by without
        it: seconds, or a time with its unit ("200ms", "1.5s").  The input is
        read every 0.2 ms or so (WAIT_POLL_SECONDS), so a change is seen
        within about a millisecond.  ValueError for a bad input, level or
        timeout (0 or more: 0 reads once)."""
        n = self._bench.line(n, "input")
        wanted = _words.level(level)
        deadline = time.monotonic() + _words.seconds(timeout)
        while True:
            if self.input(n) == wanted:
                return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            time.sleep(min(WAIT_POLL_SECONDS, left))

    def relays_off(self) -> None:
        """The safe state: every relay off.  Each relay that the shared relay
        shadow has on is switched off, and the board is sent all 20 relays
        at least once, so that its outputs are off even where the shadow
        already said so (a board reset or left by another program).
        BoardError, as relay_clear, while another program holds relay
        control."""
        with self._lock:
            driver = self._driver()
            bits = driver.tovrik_relays()
            self._told()
            on = [n for n in range(self._facts.relays) if bits >> n & 1] or [0]
            for n in on:
                self._switch(driver.relay_clear, n)

    @contextlib.contextmanager
    def relay(self, n: int | str) -> Iterator[None]:
        """Relay n (0..19) on for a with block and off again however the
        block ends (an exception, a failed check):

            with board.relay(5):
                assert board.wait_input(3, 1, timeout=0.5)
        """
        n = self._bench.line(n, "relay")
        self.relay_set(n)
        try:
            yield
        finally:
            self.relay_clear(n)

    def relay_set(self, n: int | str) -> None:
        """Switches relay n (0..19) on: the driver sets its bit in the shared
        relay shadow and sends all 20 relays to the board.  ValueError outside
        0..19 (the C driver would silently do nothing)."""
        n = self._bench.line(n, "relay")
        with self._lock:
            self._switch(self._driver().relay_set, n)

    def relay_clear(self, n: int | str) -> None:
        """Switches relay n (0..19) off, as relay_set switches it on.
        ValueError outside 0..19 (the C driver would silently do nothing)."""
        n = self._bench.line(n, "relay")
        with self._lock:
            self._switch(self._driver().relay_clear, n)

    @contextlib.contextmanager
    def control(self) -> Iterator[Board]:
        """Relay control for the with block: other programs' relay commands
        are refused meanwhile (they still read).  BoardError, naming the
        holder, when another program holds it.  Blocks nest: control ends
        with the outermost block (an inner one, in a helper say, leaves it
        held), with close(), or with the process.  A process that is killed
        loses control but leaves its relays as they were."""
        why = ctypes.create_string_buffer(_REASON_SIZE)
        with self._lock:
            if self._driver().tovrik_control(why, len(why)) != 0:
                raise BoardError(why.value.decode(errors="replace"))
        # The library counts the blocks: each release ends one, the
        # outermost gives control up.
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
        return {n for n in range(self._facts.relays) if bits >> n & 1}

    def count(self, channel: int | str) -> int:
        """One conversion of analog channel 0..10: the converter's count,
        signed (-32768..32767; 819 counts per volt).  ValueError outside 0..10
        (the C driver would hand the channel number back as if it were a
        count)."""
        channel = self._bench.line(channel, "channel")
        with self._lock:
            raw = self._driver().analog_in(channel)
            self._told()
            return ctypes.c_int16(raw).value

    def counts(self) -> list[int]:
        """One conversion of every channel, 0 to 10 in order, as signed
        counts (one call into the driver)."""
        words = (ctypes.c_uint16 * self._facts.channels)()
        with self._lock:
            if self._driver().tovrik_channels(words) != 0:
                self._told()
        return [ctypes.c_int16(word).value for word in words]

    def volts(self, channel: int | str, *, exact: bool = False) -> float:
        """One conversion of analog channel 0..10 in volts as the console
        shows it: to 3 decimals (2.501), or with exact=True the signed count
        / 819 unrounded (2.5006105...).  ValueError outside 0..10."""
        channel = self._bench.line(channel, "channel")
        with self._lock:
            driver = self._driver()
            raw = driver.analog_in(channel)
            self._told()
            volts = driver.tovrik_volts(raw)
        return volts if exact else shown_volts(volts)

    def celsius(self, *, exact: bool = False) -> float | None:
        """One conversion of the thermistor channel (10) in degC as the
        console shows it: to 2 decimals (25.0 where the console shows 25.00),
        or with exact=True the conversion's own value (24.99924...).  None
        when the reading is outside the thermistor's table (the console shows
        999.99 there)."""
        with self._lock:
            driver = self._driver()
            raw = driver.analog_in(self._facts.thermistor_channel)
            self._told()
            degc = driver.tovrik_celsius(raw)
        if degc == self._facts.temp_invalid:
            return None
        return degc if exact else shown_celsius(degc)

    @property
    def bench(self) -> Bench:
        """The bench file's names and limits (empty without a file)."""
        return self._bench

    def check(self) -> list[LimitFailure]:
        """Every channel the bench file gives limits, read once: the
        channels outside them, each as `tovrik-io check` tells it (str()),
        in channel order; empty when all are within.  ValueError when the
        bench file gives no limits."""
        if not self._bench.limits:
            raise ValueError("check needs a bench file with limits" if not self._bench.path
                             else f"check: {self._bench.path} gives no channel limits")
        failures = []
        for channel, limits in sorted(self._bench.limits.items()):
            _, volts, degc = self._channel(channel)
            broken = judge(limits, volts, degc)
            if broken:
                value = degc if limits.celsius else volts
                failures.append(LimitFailure(channel, self._bench.name_of("channel", channel),
                                             value, broken))
        return failures

    def measure(
        self,
        line: int | str,
        *,
        low: float | None = None,
        high: float | None = None,
        unit: str | None = None,
        kind: str | None = None,
    ) -> Measurement:
        """One reading of a channel or an input judged against its limits,
        as a Measurement (name, value, unit, limits, outcome, time): the
        bench file's limits for the channel unless low or high is given.
        line is a name from the bench file (channels first, then inputs) or
        a channel's number (kind="input" for an input's); a channel reads in
        volts as the console shows them, in degC where its limits are (or
        unit="degC", on the thermistor's channel).  It never raises for a
        reading outside the limits: the Measurement says FAIL."""
        return take(self, line, low=low, high=high, unit=unit, kind=kind)

    def _channel(self, channel: int | str) -> tuple[int, float, float | None]:
        """One conversion of a channel as count, volts and, for the
        thermistor channel, degC (None outside the table or on another
        channel), so that one printed line shows one reading."""
        channel = self._bench.line(channel, "channel")
        with self._lock:
            driver = self._driver()
            raw = driver.analog_in(channel)
            self._told()
            volts = driver.tovrik_volts(raw)
            invalid = self._facts.temp_invalid
            thermistor = channel == self._facts.thermistor_channel
            degc = driver.tovrik_celsius(raw) if thermistor else invalid
        return ctypes.c_int16(raw).value, volts, None if degc == invalid else degc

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
        finally clauses run and files are flushed (self._lock held).  A call
        that waited too long for another program's operation, or was
        interrupted in that wait, raises here too."""
        self._waits.told()
        if self._library.tovrik_check(self._why, len(self._why)) != 0:
            reason = self._why.value.decode(errors="replace")
            raise BoardError(reason or "the board was lost")
