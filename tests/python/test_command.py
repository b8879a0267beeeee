"""`python3 -m tovrik`, and the bench test examples of the Python guide
(docs/python.md: a script, and a pytest bench test run with the command that
the guide and the README give), run as a user runs them."""

from __future__ import annotations

import os
import re
import subprocess
import sys
import unittest

import tovrik
from simulated_bench import DEADLINE, SimulatedBenchCase

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
README = os.path.join(TOP, "README.md")
GUIDE = os.path.join(TOP, "docs", "python.md")
PYTEST_EXAMPLE = os.path.join(TOP, "examples", "pytest", "test_bench.py")


def guide_python_blocks() -> list[str]:
    with open(GUIDE, encoding="utf-8") as guide:
        return re.findall(r"```python\n(.*?)```", guide.read(), re.S)


def pytest_command(path: str) -> str:
    """The one line of the file at path that runs pytest on the simulated board."""
    with open(path, encoding="utf-8") as text:
        commands = [line.strip() for line in text if " pytest --tovrik-board=simulated " in line]
    if len(commands) != 1:
        raise AssertionError(f"{path} has {len(commands)} pytest commands, not one: {commands}")
    return commands[0]


class CommandTest(SimulatedBenchCase):
    def test_one_reading_of_the_board(self) -> None:
        self.panel("inputs", "8000A5C3")
        self.panel("analog", "4", "2.5V")
        self.panel("analog", "3", "0x8000")
        self.panel("temp", "25")
        with tovrik.Board(simulated=True) as board:
            board.relay_set(19)
            board.relay_set(5)

        done = self.run_python("-m", "tovrik", "--simulated")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        lines = done.stdout.splitlines()
        self.assertEqual(lines[0], "driver 1.2, simulated board")
        self.assertEqual(lines[1], "inputs   31..0  10000000000000001010010111000011  0x8000A5C3")
        self.assertEqual(lines[2], "relays   19..0  10000000000000100000  on: 5 19")
        self.assertEqual(lines[3], "Ch  Counts   Volts")
        self.assertEqual(lines[4], " 0       0   0.000")
        self.assertEqual(lines[7], " 3  -32768  -40.010")
        self.assertEqual(lines[8], " 4    2048   2.501")
        self.assertEqual(lines[14], "10    1379   1.684   25.00 degC")
        self.assertEqual(len(lines), 15)

    def test_a_reading_outside_the_thermistor_table_says_so(self) -> None:
        self.panel("analog", "10", "0")
        done = self.run_python("-m", "tovrik", "--simulated")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(
            done.stdout.splitlines()[-1], "10       0   0.000  outside the thermistor's table"
        )

    def test_a_board_that_cannot_be_opened_is_one_line_and_status_1(self) -> None:
        os.environ["TOVRIK_SIM_STATE"] = os.path.join(self.folder, "missing", "board.state")
        done = self.run_python("-m", "tovrik", "--simulated")
        self.assertEqual((done.returncode, done.stdout), (1, ""))
        self.assertRegex(done.stderr, r"\Atovrik: [^\n]*missing/board\.state[^\n]*\n\Z")

    def test_output_that_cannot_be_written_is_one_line_and_status_1(self) -> None:
        # Full or closed, for the reading and for the help; a closed output is
        # told before the board is touched.
        with open(self.state_file, "rb") as state:
            before = state.read()
        cases = [
            ("--simulated", ">&-", "standard output is closed"),
            ("--help", ">&-", "standard output is closed"),
            ("--simulated", ">/dev/full", "No space left on device"),
            ("--help", ">/dev/full", "No space left on device"),
        ]
        for word, redirect, why in cases:
            with self.subTest(word=word, redirect=redirect):
                done = subprocess.run(
                    ["/bin/sh", "-c", f'"$0" -m tovrik {word} {redirect}', sys.executable],
                    stdout=subprocess.DEVNULL,
                    stderr=subprocess.PIPE,
                    text=True,
                    timeout=DEADLINE,
                )
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, f"tovrik: cannot write the output: {why}\n")
                if redirect == ">&-":
                    with open(self.state_file, "rb") as state:
                        self.assertEqual(state.read(), before, "the board was touched")

    def test_the_guide_bench_test_runs(self) -> None:
        blocks = [b for b in guide_python_blocks() if "tovrik.Board()" in b]
        self.assertEqual(len(blocks), 1, "the guide has one bench script")
        example = blocks[0]
        self.assertEqual(example.count("tovrik.Board()"), 1)
        # The example is for a bench with a real board; here it runs on the
        # simulated one, wired as the example expects.
        self.panel("temp", "25")
        example = example.replace("tovrik.Board()", "tovrik.Board(simulated=True)")
        done = self.run_python("-c", example)
        self.assertEqual(done.returncode, 1, "input 3 is still 0: the example must fail")
        self.panel("input", "3", "1")
        done = self.run_python("-c", example)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_the_pytest_bench_runs_with_the_command_of_readme_and_guide(self) -> None:
        with open(PYTEST_EXAMPLE, encoding="utf-8") as example:
            self.assertIn(example.read(), guide_python_blocks(), "the guide shows the example")
        command = pytest_command(README)
        self.assertEqual(pytest_command(GUIDE), command, "the README and the guide differ")
        # A folder laid out as a clone after `make build`, with this build
        # as its build/ (whatever this build's folder is called).
        clone = os.path.join(self.folder, "clone")
        os.mkdir(clone)
        for name, target in (
            ("build", os.environ["TOVRIK_BUILD_DIR"]),
            ("python", os.path.join(TOP, "python")),
            ("examples", os.path.join(TOP, "examples")),
        ):
            os.symlink(target, os.path.join(clone, name))
        environment = {
            key: value
            for key, value in os.environ.items()
            if key not in ("PYTHONPATH", "TOVRIK_LIBRARY_PATH", "TOVRIK_BOARD")
        }
        environment.update(
            PATH="/usr/bin:" + os.environ.get("PATH", ""),
            PYTEST_ADDOPTS="-p no:cacheprovider",
            PYTHONDONTWRITEBYTECODE="1",
        )
        done = subprocess.run(
            ["sh", "-c", command], cwd=clone, env=environment,
            capture_output=True, text=True, timeout=DEADLINE * 3,
        )
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"tovrik board: simulated .*chosen by --tovrik-board")
        self.assertRegex(done.stdout, r"\b1 passed\b")
        self.assertEqual(self.board_status()["relays"], 0)


if __name__ == "__main__":
    unittest.main()
