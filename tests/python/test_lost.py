"""A board lost under a running script (its state file cut short, removed or
written over): the next call raises BoardError with the library's reason,
the interpreter goes on, so finally clauses run and a file the script was
writing keeps every line."""

from __future__ import annotations

import os
import subprocess
import sys
import unittest

from simulated_bench import DEADLINE, SimulatedBenchCase

# Writes one line a reading to a file (buffered, as a script does) until the
# board goes; then says what it caught, and its finally clause closes the file.
WRITER = """\
import sys, tovrik
out = open(sys.argv[1], "w")
try:
    with tovrik.Board(simulated=True) as board:
        n = 0
        while True:
            out.write(f"line {n} input {board.input(0)}\\n")
            n += 1
            if n == 200:
                print("writing", flush=True)
except tovrik.BoardError as error:
    print(f"BoardError: {error}", flush=True)
finally:
    out.write("finally\\n")
    out.close()
"""


def cut(path: str) -> None:
    os.truncate(path, 0)


def remove(path: str) -> None:
    os.unlink(path)


def write_over(path: str) -> None:
    size = os.path.getsize(path)
    with open(path, "r+b") as state:
        state.write(os.urandom(size))


class LostBoardTest(SimulatedBenchCase):
    def test_a_script_writing_a_file_sees_board_error_and_keeps_its_file(self) -> None:
        cases = [
            (cut, "cut short while in use"),
            (remove, "removed while in use"),
            (write_over, "written over while in use"),
        ]
        for lose, says in cases:
            with self.subTest(lose=lose.__name__):
                if os.path.exists(self.state_file):
                    os.unlink(self.state_file)
                self.panel("reset")
                written = os.path.join(self.folder, f"{lose.__name__}.txt")
                script = subprocess.Popen(
                    [sys.executable, "-c", WRITER, written],
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    text=True,
                )
                self.assertEqual(script.stdout.readline(), "writing\n")
                lose(self.state_file)
                out, err = script.communicate(timeout=DEADLINE)
                self.assertEqual((script.returncode, err), (0, ""))
                self.assertRegex(
                    out,
                    r"\ABoardError: simulated board state file "
                    + f"{self.state_file}: {says}"
                    + r"[^\n]*\n\Z",
                )
                with open(written, encoding="utf-8") as text:
                    lines = text.read().splitlines()
                self.assertGreater(len(lines), 200)
                self.assertEqual(lines[-1], "finally")
                # Every reading before the loss whole and in order, and none
                # taken from the lost board.
                self.assertEqual(
                    lines[:-1], [f"line {n} input 0" for n in range(len(lines) - 1)]
                )


if __name__ == "__main__":
    unittest.main()
