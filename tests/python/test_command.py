"""`python3 -m tovrik`, and the bench test example of the README, run as a
user runs them."""

from __future__ import annotations

import os
import re
import subprocess
import sys
import unittest

import tovrik
from simulated_bench import DEADLINE, SimulatedBenchCase

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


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

    def test_the_readme_bench_test_runs(self) -> None:
        with open(README, encoding="utf-8") as readme:
            blocks = re.findall(r"```python\n(.*?)```", readme.read(), re.S)
        self.assertEqual(len(blocks), 1, "the README has one Python example")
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


if __name__ == "__main__":
    unittest.main()
