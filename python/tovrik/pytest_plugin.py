"""pytest fixtures for bench tests on the Tovrik board.

Installed with the package, pytest loads it by itself (entry point
pytest11); from the source tree, name it in a conftest.py,

    pytest_plugins = ["tovrik.pytest_plugin"]

or on the command line (`pytest -p tovrik.pytest_plugin`).

The board is chosen by the run, never by the test: `--tovrik-board=simulated`
or `real`, else $TOVRIK_BOARD, else the ini option `tovrik_board`.  There is
no default: a bench test that passed on the simulated board by accident, or
reached a real bench from a CI job, would both be worse than a test that
says how to choose.  Without a choice every test using the fixtures fails
with that one line; the report's header names the board.

Fixtures:

- `board`, for each test (function scope): the Board, opened once for the
  whole session and closed at its end, with every relay off before and after
  each test, however the test ended.  A session that was killed, or ended
  without its fixtures' end, leaves its relays as they were; the first test
  of the next session that finds relays on says which, in a warning
  (RelaysLeftOn), before switching them off.
- `sim`, for each test: a tovrik.sim.SimBoard on the same simulated board,
  its world at rest when the test starts (inputs and counts 0, no fault).  A
  run on the real board fails the tests that ask for it.

A BoardError (a board that cannot be opened, such as the real board without
permission for its ports) is reported as one line, `BoardError: ...`, in
place of a traceback.
"""

from __future__ import annotations

import os
import warnings
from collections.abc import Iterator
from typing import Any

import pytest

from ._board import Board
from ._driver import library_file
from ._errors import BoardError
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
        choices=BOARDS,
        default=None,
        help=f"the board the board fixture opens (else ${VARIABLE}, else the ini option)",
    )
    parser.addini(INI_OPTION, "the board the board fixture opens: simulated or real", default="")


def chosen_board(config: pytest.Config) -> tuple[str, str]:
    """The board this run chose and where it was chosen; BoardChoiceError
    when it chose none or a word that is not a board."""
    option = config.getoption("tovrik_board")
    if option:
        return option, "--tovrik-board"
    for value, where in (
        (os.environ.get(VARIABLE, ""), VARIABLE),
        (str(config.getini(INI_OPTION)).strip(), f"the ini option {INI_OPTION}"),
    ):
        if value in BOARDS:
            return value, where
        if value:
            raise BoardChoiceError(f"{where} is '{value}', not simulated or real; {HOW_TO_CHOOSE}")
    raise BoardChoiceError(f"no Tovrik board chosen: {HOW_TO_CHOOSE}")


def pytest_report_header(config: pytest.Config) -> str:
    try:
        board, where = chosen_board(config)
    except BoardChoiceError as error:
        return f"tovrik board: {error}"
    line = f"tovrik board: {board} ({library_file(board == 'simulated')}), chosen by {where}"
    if board == "simulated":
        line += f"; state file {os.environ.get('TOVRIK_SIM_STATE') or 'in the default place'}"
    return line


@pytest.fixture(scope="session")
def tovrik_session_board(request: pytest.FixtureRequest) -> Iterator[Board]:
    """The Board of the whole session, behind `board`."""
    board_name, _ = chosen_board(request.config)
    opened = Board(simulated=board_name == "simulated")
    try:
        yield opened
    finally:
        try:
            if not opened.closed:
                opened.relays_off()
        finally:
            opened.close()


@pytest.fixture
def board(tovrik_session_board: Board, request: pytest.FixtureRequest) -> Iterator[Board]:
    """The chosen board, every relay off before and after the test."""
    _tell_relays_left_on(tovrik_session_board, request.config)
    tovrik_session_board.relays_off()
    try:
        yield tovrik_session_board
    finally:
        tovrik_session_board.relays_off()


@pytest.fixture
def sim(board: Board) -> Iterator[SimBoard]:
    """The simulated board's side, its world at rest when the test starts."""
    if not board.simulated:
        raise BoardChoiceError("the sim fixture needs the simulated board (--tovrik-board=simulated)")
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
    if excinfo is None or not report.failed:
        return
    error = excinfo.value
    if isinstance(error, (BoardError, BoardChoiceError)):
        path, lineno, _ = item.location
        report.longrepr = _OneLine(f"{type(error).__name__}: {error}", path, (lineno or 0) + 1)
