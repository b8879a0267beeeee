"""The board's hold between a Board, the console and other programs: a held
board refuses a Board with the holder's pid (and the script goes on), a Board
refuses the console and other programs, and the end of a with block gives
the hold back."""

from __future__ import annotations

import os
import subprocess
import unittest

import tovrik
from simulated_bench import DEADLINE, SimulatedBenchCase, program


class HoldTest(SimulatedBenchCase):
    def test_a_running_console_refuses_a_board_naming_its_pid(self) -> None:
        console = self.start_console()
        with self.assertRaises(tovrik.BoardError) as raised:
            tovrik.Board(simulated=True)
        self.assertIn(str(console.pid), str(raised.exception))
        self.assertEqual(console.quit(), 0)
        with tovrik.Board(simulated=True) as board:
            self.assertEqual(board.version, "1.2")

    def test_another_library_program_refuses_a_board_naming_its_pid(self) -> None:
        holder = self.start_holder()
        self.wait_for_holder(holder.pid)
        with self.assertRaises(tovrik.BoardError) as raised:
            tovrik.Board(simulated=True)
        self.assertIn(str(holder.pid), str(raised.exception))

    def test_an_open_board_refuses_the_console_and_other_programs(self) -> None:
        with tovrik.Board(simulated=True):
            self.wait_for_holder(os.getpid())
            # Refused before it touches a terminal; a session of its own, so
            # that it has no terminal to touch.
            console = subprocess.run(
                [program("TOVRIK_TEST_CONSOLE")],
                stdin=subprocess.DEVNULL,
                capture_output=True,
                text=True,
                timeout=DEADLINE,
                start_new_session=True,
            )
            self.assertEqual(console.returncode, 1)
            self.assertIn(str(os.getpid()), console.stdout + console.stderr)

            other = self.run_python("-m", "tovrik", "--simulated")
            self.assertEqual(other.returncode, 1)
            self.assertIn(str(os.getpid()), other.stderr)

    def test_the_end_of_a_with_block_gives_the_hold_back(self) -> None:
        with tovrik.Board(simulated=True) as board:
            board.relay_set(4)
        self.assertTrue(board.closed)
        self.assertIsNone(self.board_status()["holder"])
        # a program started now gets the board: first a console ...
        console = self.start_console()
        self.assertEqual(console.quit(), 0)
        # ... then another Python program
        holder = self.start_holder()
        self.wait_for_holder(holder.pid)

    def test_an_exception_in_the_with_block_gives_the_hold_back(self) -> None:
        with self.assertRaises(ZeroDivisionError):
            with tovrik.Board(simulated=True) as board:
                board.relay_set(2)
                1 / 0
        self.assertTrue(board.closed)
        other = self.run_python("-m", "tovrik", "--simulated")
        self.assertEqual(other.returncode, 0, other.stderr)
        self.assertIn("on: 2", other.stdout)

    def test_relays_read_what_the_console_switched(self) -> None:
        console = self.start_console()
        console.type(b"S9\r")
        self.wait_until(
            lambda: self.board_status()["relay_bits"][9] == 1, "the console did not switch relay 9"
        )
        self.assertEqual(console.quit(), 0)
        with tovrik.Board(simulated=True) as board:
            self.assertEqual(board.relays(), {9})


if __name__ == "__main__":
    unittest.main()
