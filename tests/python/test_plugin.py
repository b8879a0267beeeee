"""The pytest plugin, run as a bench engineer runs it: pytest's own pytester
runs small bench test files in a pytest of their own, on a simulated board
of each test's own, with the real tovrik-sim panel reading what the board
latched.  Run with `python3 -m pytest -p pytester` (ctest does)."""

from __future__ import annotations

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = SOURCE / "examples" / "pytest"
DEADLINE = 30.0

# One test that uses the board, one that does not.
TWO_TESTS = """
def test_on_the_board(board):
    assert board.simulated

def test_without_the_board():
    pass
"""

# Two tests that use the board, one that does not.
THREE_TESTS = TWO_TESTS + """
def test_on_the_board_too(board):
    pass
"""


def panel(*words: str) -> str:
    tool = os.environ.get("TOVRIK_SIM_TOOL", "")
    if not tool:
        pytest.skip("TOVRIK_SIM_TOOL names no panel (run the tests through ctest)")
    done = subprocess.run([tool, *words], capture_output=True, text=True, timeout=DEADLINE)
    assert done.returncode == 0, done.stderr
    return done.stdout


def status() -> dict:
    return json.loads(panel("status", "--json"))


@pytest.fixture
def bench(pytester: pytest.Pytester, monkeypatch: pytest.MonkeyPatch) -> pytest.Pytester:
    """A folder with the plugin named in its conftest, on a fresh simulated
    board of its own, and no board chosen by the environment."""
    monkeypatch.setenv("TOVRIK_SIM_STATE", str(pytester.path / "board.state"))
    monkeypatch.delenv("TOVRIK_BOARD", raising=False)
    shutil.copy(EXAMPLE / "conftest.py", pytester.path / "conftest.py")
    panel("reset")
    return pytester


def lines_starting(result: pytest.RunResult, prefix: str) -> list[str]:
    return [line for line in result.outlines if line.startswith(prefix)]


def test_the_readme_bench_test_passes_on_the_simulated_board(bench: pytest.Pytester) -> None:
    shutil.copy(EXAMPLE / "test_bench.py", bench.path / "test_bench.py")
    result = bench.runpytest_subprocess("--tovrik-board=simulated")
    result.assert_outcomes(passed=1)
    header = lines_starting(result, "tovrik board: ")
    assert header and header[0].startswith("tovrik board: simulated (")
    assert status()["relays"] == 0


@pytest.mark.parametrize(
    "arguments, variable, ini, header",
    [
        (["--tovrik-board=simulated"], "real", "real", "chosen by --tovrik-board"),
        ([], "simulated", "real", "chosen by TOVRIK_BOARD"),
        ([], None, "simulated", "chosen by the ini option tovrik_board"),
    ],
)
def test_the_option_then_the_variable_then_the_ini_choose_the_board(
    bench: pytest.Pytester,
    monkeypatch: pytest.MonkeyPatch,
    arguments: list[str],
    variable: str | None,
    ini: str | None,
    header: str,
) -> None:
    if variable:
        monkeypatch.setenv("TOVRIK_BOARD", variable)
    if ini:
        bench.makeini(f"[pytest]\ntovrik_board = {ini}\n")
    bench.makepyfile(TWO_TESTS)
    result = bench.runpytest_subprocess(*arguments)
    result.assert_outcomes(passed=2)
    assert header in lines_starting(result, "tovrik board: simulated")[0]


@pytest.mark.parametrize(
    "variable, line",
    [
        (None, "BoardChoiceError: no Tovrik board chosen: choose one with"),
        ("sideways", "BoardChoiceError: TOVRIK_BOARD is 'sideways', not simulated or real;"),
    ],
)
def test_without_a_board_chosen_each_test_on_it_fails_with_one_line(
    bench: pytest.Pytester, monkeypatch: pytest.MonkeyPatch, variable: str | None, line: str
) -> None:
    if variable:
        monkeypatch.setenv("TOVRIK_BOARD", variable)
    bench.makepyfile(THREE_TESTS)
    result = bench.runpytest_subprocess()
    result.assert_outcomes(passed=1, errors=2)
    assert len(lines_starting(result, line)) == 2, result.stdout.str()
    assert "--tovrik-board=simulated|real" in lines_starting(result, line)[0]
    assert "Traceback" not in result.stdout.str()
    assert lines_starting(result, "tovrik board: ")[0].startswith("tovrik board: ")


def test_a_failing_test_leaves_every_relay_off(bench: pytest.Pytester) -> None:
    bench.makepyfile(
        """
        def test_fails_with_relays_on(board):
            board.relay_set(3)
            board.relay_set(7)
            with board.relay(12):
                assert board.input(0) == 1, "the unit never answered"

        def test_the_next_test_starts_with_every_relay_off(board, sim):
            assert board.relays() == set()
            assert sim.latched_relays() == frozenset()
            board.relay_set(9)  # left on: the fixture switches it off
        """
    )
    result = bench.runpytest_subprocess("--tovrik-board=simulated")
    result.assert_outcomes(passed=1, failed=1)
    board = status()
    assert board["relays"] == 0, board
    assert board["bda"]["relay_shadow_lo"] == 0 and board["bda"]["relay_shadow_hi"] == 0


def test_the_first_test_starts_with_every_relay_off(bench: pytest.Pytester) -> None:
    # Relays a shell left on before the session began.
    left_on = (
        "import tovrik\n"
        "with tovrik.Board(simulated=True) as board:\n"
        "    board.relay_set(4)\n"
        "    board.relay_set(17)\n"
    )
    done = subprocess.run([sys.executable, "-c", left_on], capture_output=True, text=True,
                          timeout=DEADLINE)
    assert done.returncode == 0, done.stderr
    assert status()["relays"] == (1 << 4) | (1 << 17)
    bench.makepyfile(
        """
        def test_the_first_test(board):
            assert board.relays() == set()
        """
    )
    result = bench.runpytest_subprocess("--tovrik-board=simulated")
    result.assert_outcomes(passed=1)


def test_the_sim_fixture_plays_the_bench_and_starts_at_rest(bench: pytest.Pytester) -> None:
    panel("input", "4", "1")
    panel("fault", "adc-stuck")
    bench.makepyfile(
        """
        def test_world_at_rest_then_played(board, sim):
            assert board.inputs() == 0 and board.count(2) == 0
            sim.set_inputs(0x80000001)
            sim.set_volts(2, 2.5)
            assert board.inputs() == 0x80000001 and board.volts(2) == 2.501
            assert board.wait_input(31, 0, timeout=0) is False
        """
    )
    bench.runpytest_subprocess("--tovrik-board=simulated").assert_outcomes(passed=1)


def test_a_refused_board_is_one_readable_line_per_test(
    bench: pytest.Pytester, monkeypatch: pytest.MonkeyPatch
) -> None:
    """A state file the simulated board refuses (not a board's: the wrong
    size), in place of a traceback page."""
    state = bench.path / "not-a-board.state"
    state.write_bytes(b"\0" * 100)
    monkeypatch.setenv("TOVRIK_SIM_STATE", str(state))
    bench.makepyfile(THREE_TESTS)
    result = bench.runpytest_subprocess("--tovrik-board=simulated")
    result.assert_outcomes(passed=1, errors=2)
    refusals = lines_starting(result, "BoardError: simulated board state file ")
    assert len(refusals) == 2, result.stdout.str()
    assert str(state) in refusals[0]
    assert "Traceback" not in result.stdout.str()


def test_the_real_board_as_an_ordinary_user_is_refused_in_one_line_per_test() -> None:
    """Run as nobody through setpriv when the tests run as root: the real
    board's library must refuse without the ports (and root must never try
    them here)."""
    command = [sys.executable, "-m", "pytest", "-p", "no:cacheprovider"]
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            pytest.skip("no setpriv to run the real board's refusal as an ordinary user")
        command = [setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", *command]
    folder = pathlib.Path(tempfile.mkdtemp(prefix="tovrik-real-"))
    try:
        output = _run_real(command, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if "libtovrik.so.1: cannot open" in output or "there is no" in output:
        pytest.skip("this build has no real board's library")
    refusals = [line for line in output.splitlines() if re.match(r"BoardError: \S", line)]
    assert len(refusals) == 2, output
    assert "Traceback" not in output
    assert re.search(r"1 passed, 2 errors", output), output


def _run_real(command: list[str], folder: pathlib.Path) -> str:
    """The bench tests run in folder (readable by the ordinary user) with
    TOVRIK_BOARD=real; pytest's output."""
    folder.chmod(0o755)
    shutil.copy(EXAMPLE / "conftest.py", folder / "conftest.py")
    (folder / "test_real.py").write_text(THREE_TESTS)
    environment = {
        key: value
        for key, value in os.environ.items()
        if not key.startswith(("TOVRIK_SIM", "XDG_"))
    }
    environment.update(TOVRIK_BOARD="real", PYTHONDONTWRITEBYTECODE="1", HOME=str(folder))
    done = subprocess.run(
        command, cwd=folder, env=environment, capture_output=True, text=True, timeout=DEADLINE
    )
    return done.stdout + done.stderr
