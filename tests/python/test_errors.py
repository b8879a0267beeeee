"""What a Board refuses: numbers out of range, a closed Board, a second Board
of the process, a state file the board cannot use, a library that is not
there.  Each refusal is an exception the script can catch."""

from __future__ import annotations

import os
import tempfile
import unittest

import tovrik
import tovrik.sim
from simulated_bench import SimulatedBenchCase


class NumbersTest(SimulatedBenchCase):
    def setUp(self) -> None:
        super().setUp()
        self.board = tovrik.Board(simulated=True)
        self.addCleanup(self.board.close)

    def test_out_of_range_numbers_raise_and_touch_nothing(self) -> None:
        self.panel("inputs", "00000001")
        self.panel("analog", "0", "1234")
        cases = [
            ("input", -1),
            ("input", 32),  # the driver alone would read input 0
            ("input", 0x10004),
            ("relay_set", 20),
            ("relay_set", -1),
            ("relay_set", 0xFFFF),
            ("relay_clear", 20),
            ("relay_clear", -20),
            ("count", 11),  # the driver alone would hand back 11 as a count
            ("count", -1),
            ("volts", 11),
            ("volts", 0x10000),
        ]
        for method, number in cases:
            with self.subTest(method=method, number=number):
                with self.assertRaises(ValueError) as raised:
                    getattr(self.board, method)(number)
                self.assertIn(str(number), str(raised.exception))
        status = self.board_status()
        self.assertEqual((status["relays"], status["bda"]["relay_shadow_lo"]), (0, 0))
        self.assertEqual(self.panel("trace", "--relays").count("relay transfer"), 0)

    def test_numbers_that_are_not_integers_raise_type_error(self) -> None:
        for method, value in [("input", "3"), ("relay_set", 2.0), ("count", None)]:
            with self.subTest(method=method, value=value):
                with self.assertRaises(TypeError):
                    getattr(self.board, method)(value)

    def test_a_closed_board_refuses_every_call(self) -> None:
        self.board.close()
        self.board.close()  # a second close does nothing
        self.assertTrue(self.board.closed)
        calls = [
            ("input", (0,)),
            ("inputs", ()),
            ("relay_set", (1,)),
            ("relay_clear", (1,)),
            ("relays", ()),
            ("count", (0,)),
            ("volts", (0,)),
            ("celsius", ()),
        ]
        for method, arguments in calls:
            with self.subTest(method=method):
                with self.assertRaisesRegex(tovrik.BoardError, "closed"):
                    getattr(self.board, method)(*arguments)

    def test_a_second_board_of_the_process_is_refused(self) -> None:
        with self.assertRaisesRegex(tovrik.BoardError, "another Board of this process is open"):
            tovrik.Board(simulated=True)
        self.panel("input", "3", "1")
        self.assertEqual(self.board.input(3), 1)  # the first one still works
        self.board.close()
        with tovrik.Board(simulated=True) as again:
            self.assertEqual(again.input(3), 1)


class StateFileTest(SimulatedBenchCase):
    def test_a_state_file_the_board_cannot_use_is_refused(self) -> None:
        missing_folder = os.path.join(self.folder, "missing", "board.state")
        empty = os.path.join(self.folder, "empty.state")
        open(empty, "w").close()
        link = os.path.join(self.folder, "link.state")
        os.symlink(self.state_file, link)
        for path in (missing_folder, empty, link, self.folder):
            with self.subTest(path=path):
                os.environ["TOVRIK_SIM_STATE"] = path
                with self.assertRaises(tovrik.BoardError) as raised:
                    tovrik.Board(simulated=True)
                self.assertIn(path, str(raised.exception))
                self.assertNotIn("\n", str(raised.exception))
        # none of them left the process holding anything
        os.environ["TOVRIK_SIM_STATE"] = self.state_file
        with tovrik.Board(simulated=True) as board:
            self.assertEqual(board.inputs(), 0)

    def test_the_refusal_is_the_librarys_one_line_as_it_was(self) -> None:
        ten = os.path.join(self.folder, "ten.state")
        with open(ten, "wb") as file:
            file.write(b"0123456789")
        link = os.path.join(self.folder, "link.state")
        os.symlink(self.state_file, link)
        cases = [
            (ten, "wrong size for this version; remove it (the next console creates a fresh "
             "board)"),
            (link, "is a symbolic link; refusing to follow it"),
        ]
        for path, says in cases:
            line = f"simulated board state file {path}: {says}"
            with self.subTest(path=path):
                os.environ["TOVRIK_SIM_STATE"] = path
                with self.assertRaises(tovrik.BoardError) as raised:
                    tovrik.Board(simulated=True)
                self.assertEqual(str(raised.exception), line)
                with self.assertRaises(tovrik.BoardError) as raised:
                    tovrik.sim.SimBoard(path)
                self.assertEqual(str(raised.exception), line)


class LibraryTest(unittest.TestCase):
    def test_a_library_that_is_not_there_is_a_board_error(self) -> None:
        saved = os.environ.get(tovrik.LIBRARY_PATH_VARIABLE, "")
        self.addCleanup(os.environ.__setitem__, tovrik.LIBRARY_PATH_VARIABLE, saved)
        with tempfile.TemporaryDirectory() as empty:
            os.environ[tovrik.LIBRARY_PATH_VARIABLE] = empty
            for simulated, name in ((True, "libtovrik-sim.so.1"), (False, "libtovrik.so.1")):
                with self.subTest(name=name):
                    with self.assertRaises(tovrik.BoardError) as raised:
                        tovrik.Board(simulated=simulated)
                    self.assertEqual(
                        str(raised.exception),
                        f"cannot load {name}: there is no {os.path.join(empty, name)} "
                        "(check TOVRIK_LIBRARY_PATH)",
                    )


if __name__ == "__main__":
    unittest.main()
