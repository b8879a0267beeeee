"""pytest fixtures for bench tests on the Tovrik board.

Installed with the package, pytest loads it by itself (entry point pytest11,
named `tovrik`, so `-p no:tovrik` turns it off); from the source tree, name
it in a conftest.py (examples/pytest/conftest.py does, unless installed) or
on the command line (`pytest -p tovrik.pytest_plugin`).

The board is chosen by the run, never by the test: `--tovrik-board=simulated`
or `real`, else $TOVRIK_BOARD, else the ini option `tovrik_board`.  There is
no default: a bench test that passed on the simulated board by accident, or
reached a real bench from a CI job, would both be worse than a test that
says how to choose.  A run that chose no board and uses none of the fixtures
shows nothing of the plugin; one that chose a word that is no board stops
with one usage error before collecting; without a choice every test using
the fixtures fails with one line saying how to choose.  The report's header
names the board chosen.

Fixtures:

- `board`, for each test (function scope): the Board, opened once for the
  whole session and closed at its end, holding relay control for the test
  (or, with the ini option `tovrik_control = session`, from the first test
  to the session's end) and under it with every relay off before and after
  each test, however the test ended.  While another program holds relay
  control the test fails at once with one line naming it, or the fixture
  waits for it up to --tovrik-control-wait seconds.  A session that was
  killed, or ended without its fixtures' end, leaves its relays as they
  were; the first test of the next session that finds relays on says which,
  in a warning (RelaysLeftOn), before switching them off.
- `sim`, for each test: a tovrik.sim.SimBoard on the same simulated board,
  its world at rest when the test starts.  On the real board the tests that
  ask for it are skipped.

Markers: `tovrik_simulated` (the test needs the simulated board, skipped on
a real one) and `tovrik_real` (it needs a real board, skipped on the
simulated one).

A BoardError (a board that cannot be opened, such as the real board without
permission for its ports) is reported as one line, `BoardError: ...`, in
place of a traceback.
"""

from __future__ import annotations

import contextlib
import math
import os
import time
import warnings
from collections.abc import Callable, Iterator
from typing import Any

import pytest

from ._board import Board
from ._driver import library_file
from ._errors import BoardError
from ._measure import Measurement, MeasurementFailure
from ._record import SessionRecord, bench_facts, measurement_properties
from .sim import SimBoard

BOARDS = ("simulated", "real")
VARIABLE = "TOVRIK_BOARD"
INI_OPTION = "tovrik_board"
HOW_TO_CHOOSE = (
    "choose one with --tovrik-board=simulated|real, "
    "TOVRIK_BOARD=simulated|real or the ini option tovrik_board"
)


class BoardChoiceError(Exception):
    """The run chose no board, or one this plugin does not know."""


# How long the board fixture holds relay control, and how long it waits
# for control another program holds.
CONTROL_OPTION = "tovrik_control"
WAIT_OPTION = "tovrik_control_wait"
# How often a waiting fixture asks for relay control again.
CONTROL_POLL_SECONDS = 0.05

# Each marker, with what `pytest --markers` says of it.
MARKERS = {
    "tovrik_simulated": "the test needs the simulated board: skipped on a real board",
    "tovrik_real": "the test needs a real board: skipped on the simulated board",
}

# The board this run chose and where (None: none chosen), kept by configure.
_CHOICE = pytest.StashKey[tuple[str, str] | None]()
# How long control is held ("test", "session"), and waited for in seconds.
_HELD = pytest.StashKey[str]()
_WAIT = pytest.StashKey[float]()
_RECORD = pytest.StashKey[SessionRecord]()
# The measurements a test took, for its properties and the record.
_MEASURED = pytest.StashKey[list[Measurement]]()


class RelaysLeftOn(UserWarning):
    """Relays were on when the session's first test began: a program that
    ended without switching them off (a killed session, say) left them."""


# Whether this session's first test that uses the board has begun.
_FIRST_TEST_SEEN = pytest.StashKey[bool]()


def _tell_relays_left_on(board: Board, config: pytest.Config) -> None:
    """On the session's first test: which relays were on before it, when any."""
    if config.stash.get(_FIRST_TEST_SEEN, False):
        return
    config.stash[_FIRST_TEST_SEEN] = True
    left_on = sorted(board.relays())
    if left_on:
        warnings.warn(RelaysLeftOn(
            f"relays {' '.join(map(str, left_on))} were on when this session began "
            "(left by a program that ended without switching them off); "
            "every relay is switched off before this test"), stacklevel=1)


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("tovrik", "the Tovrik board")
    group.addoption(
        "--tovrik-board",
        default=None,
        metavar="simulated|real",
        help=f"the board the board fixture opens (else ${VARIABLE}, else the ini option)",
    )
    group.addoption(
        "--tovrik-control-wait",
        default=None,
        metavar="SECONDS",
        help="how long the board fixture waits for relay control another program holds "
        f"(else the ini option {WAIT_OPTION}, else 0: fail at once)",
    )
    group.addoption("--tovrik-dut", default="", metavar="SERIAL",
                    help="the unit under test's serial, for the JUnit XML and the record")
    group.addoption("--tovrik-station", default="", metavar="NAME",
                    help="the test station's name, for the JUnit XML and the record "
                    "(else the host's name)")
    group.addoption("--tovrik-record", default="", metavar="FILE",
                    help="write a JSON record of the session (each test's outcome, "
                    "times and measurements) into FILE")
    parser.addini(INI_OPTION, "the board the board fixture opens: simulated or real", default="")
    parser.addini(CONTROL_OPTION, "how long the board fixture holds relay control: "
                  "test (each test, the default) or session", default="test")
    parser.addini(WAIT_OPTION, "seconds the board fixture waits for relay control another "
                  "program holds (0: fail at once)", default="0")


def chosen_board(config: pytest.Config) -> tuple[str, str] | None:
    """The board this run chose and where it was chosen, None when it chose
    none; BoardChoiceError for a word that is not a board."""
    for value, where in (
        (config.getoption("tovrik_board") or "", "--tovrik-board"),
        (os.environ.get(VARIABLE, "").strip(), VARIABLE),
        (str(config.getini(INI_OPTION)).strip(), f"the ini option {INI_OPTION}"),
    ):
        if value in BOARDS:
            return value, where
        if value:
            raise BoardChoiceError(f"{where} is '{value}', not simulated or real; {HOW_TO_CHOOSE}")
    return None


def pytest_configure(config: pytest.Config) -> None:
    for name, text in MARKERS.items():
        config.addinivalue_line("markers", f"{name}: {text}")
    if config.option.help or config.option.version:
        config.stash[_CHOICE] = None
        return
    try:
        config.stash[_CHOICE] = chosen_board(config)
    except BoardChoiceError as error:
        raise pytest.UsageError(str(error)) from None
    config.stash[_HELD] = _held_for(config)
    config.stash[_WAIT] = _wait_seconds(config)
    record = config.getoption("tovrik_record")
    if record and not os.path.isdir(os.path.dirname(os.path.abspath(record))):
        raise pytest.UsageError(f"--tovrik-record {record}: there is no folder "
                                f"{os.path.dirname(os.path.abspath(record))}")
    config.stash[_RECORD] = SessionRecord()
    config.stash[_RECORD].facts = _facts(config, None)


def _facts(config: pytest.Config, board: Board | None) -> dict[str, str]:
    choice = config.stash.get(_CHOICE, None)
    return bench_facts(choice[0] if choice else "", board, config.getoption("tovrik_dut"),
                       config.getoption("tovrik_station"))


def pytest_sessionfinish(session: pytest.Session) -> None:
    path = session.config.getoption("tovrik_record", "")
    record = session.config.stash.get(_RECORD, None)
    if path and record is not None:
        record.write(path)


def _choice(config: pytest.Config) -> tuple[str, str]:
    """The board chosen; BoardChoiceError, saying how to choose, for none."""
    choice = config.stash.get(_CHOICE, None)
    if choice is None:
        raise BoardChoiceError(f"no Tovrik board chosen: {HOW_TO_CHOOSE}")
    return choice


def pytest_report_header(config: pytest.Config) -> str | None:
    choice = config.stash.get(_CHOICE, None)
    if choice is None:
        return None
    board, where = choice
    line = f"tovrik board: {board} ({library_file(board == 'simulated')}), chosen by {where}"
    if board == "simulated":
        line += f"; state file {os.environ.get('TOVRIK_SIM_STATE') or 'in the default place'}"
    return line


def pytest_runtest_setup(item: pytest.Item) -> None:
    """A test marked for the other board is skipped, saying why."""
    choice = item.config.stash.get(_CHOICE, None)
    if choice is None:
        return
    board, where = choice
    for marker, needs in (("tovrik_simulated", "simulated"), ("tovrik_real", "real")):
        if board != needs and item.get_closest_marker(marker) is not None:
            pytest.skip(f"needs the {needs} board; this run is on the {board} board ({where})")


def _held_for(config: pytest.Config) -> str:
    """How long the board fixture holds relay control: "test" or "session"."""
    held = str(config.getini(CONTROL_OPTION)).strip() or "test"
    if held not in ("test", "session"):
        raise pytest.UsageError(f"the ini option {CONTROL_OPTION} is '{held}', not test or session")
    return held


def _wait_seconds(config: pytest.Config) -> float:
    """How long the board fixture waits for relay control held by another
    program: --tovrik-control-wait, else the ini option, else 0."""
    given = config.getoption("tovrik_control_wait")
    where = "--tovrik-control-wait"
    if given is None:
        given, where = str(config.getini(WAIT_OPTION)).strip() or "0", f"the ini option {WAIT_OPTION}"
    try:
        seconds = float(given)
    except ValueError:
        seconds = -1.0
    if not math.isfinite(seconds) or seconds < 0:
        raise pytest.UsageError(f"{where} is '{given}', not a number of seconds, 0 or more")
    return seconds


@contextlib.contextmanager
def _relay_control(board: Board, wait: float) -> Iterator[None]:
    """Relay control for the block, waited for up to wait seconds while
    another program holds it; BoardError naming the holder after that."""
    deadline = time.monotonic() + wait
    while True:
        try:
            held = board.control()
            held.__enter__()
            break
        except BoardError as error:
            if time.monotonic() >= deadline:
                if wait:
                    raise BoardError(f"{error} (waited {wait:g} s)") from None
                raise
            time.sleep(min(CONTROL_POLL_SECONDS, max(deadline - time.monotonic(), 0)))
    try:
        yield
    finally:
        held.__exit__(None, None, None)


@pytest.fixture(scope="session")
def tovrik_session_board(request: pytest.FixtureRequest) -> Iterator[Board]:
    """The Board of the whole session, behind `board`; with the ini option
    tovrik_control = session it holds relay control until the session ends."""
    config = request.config
    board_name, _ = _choice(config)
    opened = Board(simulated=board_name == "simulated")
    facts = _facts(config, opened)
    config.stash[_RECORD].facts = facts
    suite_property = request.getfixturevalue("record_testsuite_property")
    for name, value in facts.items():
        suite_property(f"tovrik.{name}", value)
    try:
        if config.stash[_HELD] == "session":
            with _relay_control(opened, config.stash[_WAIT]):
                yield opened
                if not opened.closed:
                    opened.relays_off()
        else:
            yield opened
    finally:
        opened.close()


@pytest.fixture
def board(request: pytest.FixtureRequest, tovrik_session_board: Board) -> Iterator[Board]:
    """The chosen board under this session's relay control, every relay off
    before and after the test."""
    config = request.config
    with contextlib.ExitStack() as held:
        if config.stash[_HELD] == "test":
            held.enter_context(_relay_control(tovrik_session_board, config.stash[_WAIT]))
        _tell_relays_left_on(tovrik_session_board, config)
        tovrik_session_board.relays_off()
        try:
            yield tovrik_session_board
        finally:
            tovrik_session_board.relays_off()


@pytest.fixture
def measure(request: pytest.FixtureRequest, board: Board) -> Callable[..., Measurement]:
    """board.measure, kept for the test's JUnit properties and the record:
    a measurement outside its limits fails the test with its one line."""
    taken = request.node.stash.setdefault(_MEASURED, [])

    def measured(line: int | str, **how: Any) -> Measurement:
        measurement = board.measure(line, **how)
        taken.append(measurement)
        request.node.user_properties.extend(measurement_properties(measurement))
        if not measurement.passed:
            raise MeasurementFailure(measurement)
        return measurement

    return measured


@pytest.fixture
def sim(request: pytest.FixtureRequest) -> Iterator[SimBoard]:
    """The simulated board's side, its world at rest when the test starts;
    skipped on the real board."""
    board, where = _choice(request.config)
    if board != "simulated":
        pytest.skip(f"the sim fixture needs the simulated board; this run is on the {board} "
                    f"board ({where})")
    request.getfixturevalue("board")
    with SimBoard() as control:
        control.at_rest()
        yield control


class _OneLine:
    """A failure shown as one line, in the summary and in its section."""

    def __init__(self, text: str, path: str, lineno: int) -> None:
        self.text = text
        self.reprcrash = _Crash(path, lineno, text)

    def toterminal(self, out: Any) -> None:
        out.line(self.text)

    def __str__(self) -> str:
        return self.text


class _Crash:
    def __init__(self, path: str, lineno: int, message: str) -> None:
        self.path = path
        self.lineno = lineno
        self.message = message


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item: pytest.Item, call: pytest.CallInfo[None]) -> Iterator[None]:
    outcome = yield
    report = outcome.get_result()  # type: ignore[attr-defined]
    excinfo = call.excinfo
    if excinfo is not None and report.failed:
        error = excinfo.value
        if isinstance(error, (BoardError, BoardChoiceError, MeasurementFailure)):
            path, lineno, _ = item.location
            report.longrepr = _OneLine(f"{type(error).__name__}: {error}", path, (lineno or 0) + 1)
    record = item.config.stash.get(_RECORD, None)
    if record is None:
        return
    message = ""
    if report.failed or report.skipped:
        crash = getattr(report.longrepr, "reprcrash", None)
        message = crash.message if crash is not None else str(report.longrepr)
        if report.skipped and isinstance(report.longrepr, tuple):
            message = report.longrepr[2]
    record.report(item.nodeid, call.when, report.outcome, call.start, call.stop, message)
    if call.when == "teardown":
        record.phases[item.nodeid].measurements = item.stash.get(_MEASURED, [])
