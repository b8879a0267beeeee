"""tovrik.labgrid under labgrid's own pytest plugin, as a lab runs it on the
bench PC: `pytest --lg-env env.yaml` with the example's environment, on a
simulated board of each test's own with the simulated unit answering
(`tovrik-sim bench`).  Run with `python3 -m pytest -p pytester` (ctest
does, where labgrid is installed)."""

from __future__ import annotations

import json
import os
import pathlib
import shutil
import subprocess
import time
from collections.abc import Iterator

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = SOURCE / "examples" / "labgrid"
DEADLINE = 30.0

pytest.importorskip("labgrid")


def panel(*words: str) -> str:
    done = subprocess.run([os.environ["TOVRIK_SIM_TOOL"], *words], capture_output=True,
                          text=True, timeout=DEADLINE)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.fixture
def lab(pytester: pytest.Pytester, monkeypatch: pytest.MonkeyPatch) -> pytest.Pytester:
    """The example's environment, bench file and tests in a folder of its
    own, on a fresh simulated board, no Tovrik board chosen for the plugin."""
    monkeypatch.setenv("TOVRIK_SIM_STATE", str(pytester.path / "board.state"))
    monkeypatch.delenv("TOVRIK_BOARD", raising=False)
    monkeypatch.delenv("TOVRIK_BENCH", raising=False)
    for name in ("env.yaml", "bench.toml", "test_unit.py"):
        shutil.copy(EXAMPLE / name, pytester.path / name)
    panel("reset")
    return pytester


@pytest.fixture
def unit(lab: pytest.Pytester) -> Iterator[subprocess.Popen[str]]:
    """The simulated unit answering the relays as bench.toml says, stopped
    at the end of the test."""
    answering = subprocess.Popen([os.environ["TOVRIK_SIM_TOOL"], "bench", "bench.toml"],
                                 cwd=lab.path, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True)
    try:
        deadline = time.monotonic() + DEADLINE
        while not any(line.startswith("bench") and "running" in line
                      for line in panel("status").splitlines()):
            assert answering.poll() is None, answering.communicate()[0]
            assert time.monotonic() < deadline, "tovrik-sim bench did not start"
            time.sleep(0.01)
        yield answering
    finally:
        answering.terminate()
        answering.communicate(timeout=DEADLINE)


def test_the_example_powers_cycles_and_waits_with_the_unit_answering(
    lab: pytest.Pytester, unit: subprocess.Popen[str]
) -> None:
    result = lab.runpytest_subprocess("--lg-env", "env.yaml", "-p", "no:cacheprovider")
    result.assert_outcomes(passed=2)
    assert json.loads(panel("status", "--json"))["relays"] == 0


def test_without_the_unit_the_ready_line_never_comes(lab: pytest.Pytester) -> None:
    result = lab.runpytest_subprocess("--lg-env", "env.yaml", "-p", "no:cacheprovider")
    result.assert_outcomes(passed=1, failed=1)
    result.stdout.fnmatch_lines(["*assert ready.wait(True, timeout=1.0)*"])


def test_a_named_relay_reaches_the_board_and_control_keeps_others_off(
    lab: pytest.Pytester, unit: subprocess.Popen[str]
) -> None:
    lab.makepyfile(
        test_lamp="""
        import subprocess, sys

        from labgrid.protocol import DigitalOutputProtocol

        OTHER = (
            "import tovrik\\n"
            "with tovrik.Board(simulated=True) as board:\\n"
            "    try:\\n"
            "        board.relay_set(7)\\n"
            "    except tovrik.BoardError as error:\\n"
            "        print(error)\\n"
        )

        def test_lamp_on_and_others_refused(target):
            lamp = target.get_driver(DigitalOutputProtocol, name="lamp")
            lamp.set(False)
            other = subprocess.run([sys.executable, "-c", OTHER], capture_output=True, text=True)
            assert other.stdout.startswith("relay control is held by process "), other
            lamp.set(True)
        """
    )
    result = lab.runpytest_subprocess("--lg-env", "env.yaml", "-p", "no:cacheprovider",
                                      "test_lamp.py")
    result.assert_outcomes(passed=1)
    board = json.loads(panel("status", "--json"))
    assert board["relay_bits"][7] == 1, board


def test_the_guide_shows_the_example_environment() -> None:
    guide = (SOURCE / "docs" / "python.md").read_text()
    blocks = [block.split("```", 1)[0] for block in guide.split("```yaml\n")[1:]]
    environment = (EXAMPLE / "env.yaml").read_text()
    assert any(block.strip() and block in environment for block in blocks), blocks
