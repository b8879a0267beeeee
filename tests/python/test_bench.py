"""A Board with a bench file: names wherever numbers are taken, check()
against the limits, the file found as the tools find it, and a file with a
mistake refused before the board is touched.  Beside it, tovrik-sim bench
answering for the unit, and the table of mistakes that the C calls' test
reads too, refused here with the same lines."""

from __future__ import annotations

import json
import os
import subprocess
import tempfile
import time
import unittest

import tovrik
from tovrik import _bench
from simulated_bench import SimulatedBenchCase, program

BENCH = """\
[relays]
uut_power = 5

[inputs]
uut_ready = 3

[channels]
vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }
case_temp = { channel = 10, max = "60 degC" }

[simulate.inputs]
uut_ready = { follows = "uut_power", delay = "20 ms" }

[simulate.channels]
vsupply = { when = "uut_power", on = "2.5 V", off = "0 V" }
"""


class BenchTest(SimulatedBenchCase):
    def setUp(self) -> None:
        super().setUp()
        self.folder = os.path.dirname(self.state_file)
        self.bench_file = os.path.join(self.folder, "bench.toml")
        with open(self.bench_file, "w", encoding="utf-8") as file:
            file.write(BENCH)
        saved = os.environ.pop(tovrik.BENCH_VARIABLE, None)
        self.addCleanup(lambda: saved is None or os.environ.__setitem__(tovrik.BENCH_VARIABLE, saved))

    def write(self, name: str, text: str) -> str:
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def test_names_in_every_call_and_check_against_the_limits(self) -> None:
        self.panel("analog", "4", "2.5V")
        self.panel("temp", "25")
        with tovrik.Board(simulated=True, bench=self.bench_file) as board:
            board.relay_set("uut_power")
            self.assertIn(5, board.relays())
            self.panel("input", "3", "1")
            self.assertEqual(board.input("uut_ready"), 1)
            self.assertEqual(board.count("vsupply"), 2048)
            self.assertEqual(board.volts("vsupply"), 2.501)
            self.assertEqual(board.check(), [])

            self.panel("analog", "4", "2.7V")
            self.panel("temp", "70")
            failures = [str(failure) for failure in board.check()]
            self.assertEqual(failures, [
                "channel 4 vsupply 2.700 V, above max 2.600 V",
                f"channel 10 case_temp {board.celsius():.2f} degC, above max 60.00 degC",
            ])
            board.relay_clear("uut_power")
            self.assertNotIn(5, board.relays())
            with self.assertRaisesRegex(ValueError, r"^relay 'uut_ready' is not a number 0\.\.19 "
                                                    r"or a relay's name in .*bench\.toml$"):
                board.relay_set("uut_ready")
            with self.assertRaisesRegex(ValueError, r"^relay 20 is out of range 0\.\.19$"):
                board.relay_set(20)

    def test_measure_judges_a_line_and_refuses_what_it_cannot_read(self) -> None:
        self.panel("analog", "4", "2.5V")
        self.panel("input", "3", "1")
        with tovrik.Board(simulated=True, bench=self.bench_file) as board:
            supply = board.measure("vsupply")
            self.assertEqual(
                (supply.name, supply.line, supply.value, supply.unit, supply.low, supply.high,
                 supply.outcome),
                ("vsupply", "channel 4", 2.501, "V", 2.4, 2.6, "PASS"),
            )
            self.assertLessEqual(abs(supply.time - time.time()), 5)
            self.assertEqual(board.measure("vsupply", low=2.6).outcome, "FAIL")
            self.assertEqual(board.measure(3, kind="input", low=1, high=1).outcome, "PASS")
            self.assertEqual(str(board.measure("uut_ready", high=0)),
                             "uut_ready (input 3): 1, limits max 0: FAIL")
            for call, line in (
                (lambda: board.measure(4, unit="degC"), "channel 4 carries no thermistor"),
                (lambda: board.measure(4, unit="mA"), "channel 4 reads in V or degC, not mA"),
                (lambda: board.measure("uut_ready", unit="V"), "input 3 reads a level, not V"),
                (lambda: board.measure(4, kind="relay"), "kind 'relay' is not channel or input"),
                (lambda: board.measure("nowhere"), "channel 'nowhere' is not a number"),
            ):
                with self.assertRaises(ValueError) as refused:
                    call()
                self.assertTrue(str(refused.exception).startswith(line), refused.exception)

    def test_found_through_the_variable_then_the_working_folder(self) -> None:
        other = self.write("other.toml", "[relays]\nmains = 5\n")
        os.environ[tovrik.BENCH_VARIABLE] = other
        with tovrik.Board(simulated=True) as board:
            self.assertEqual(board.bench.relays, {"mains": 5})
        with tovrik.Board(simulated=True, bench=self.bench_file) as board:
            self.assertEqual(board.bench.relays, {"uut_power": 5}, "the argument comes first")
        del os.environ[tovrik.BENCH_VARIABLE]
        here = os.getcwd()
        os.chdir(self.folder)
        self.addCleanup(os.chdir, here)
        with tovrik.Board(simulated=True) as board:
            self.assertEqual(board.bench.inputs, {"uut_ready": 3})

    def test_the_safe_state_cannot_be_bent_by_a_bench_file(self) -> None:
        # A relay named "all" is refused; a broken ./bench.toml found by
        # default costs a warning, not relays_off(); one named stays strict.
        bent = self.write("bent.toml", "[relays]\nuut_power = 5\nall = 6\n")
        with self.assertRaisesRegex(tovrik.BenchFileError, r"bent\.toml:3: name 'all' is a word"):
            tovrik.Board(simulated=True, bench=bent)
        here = os.getcwd()
        os.chdir(self.folder)
        self.addCleanup(os.chdir, here)
        self.write("bench.toml", "[relays]\nall = 6\n")
        with self.assertWarnsRegex(UserWarning, r"^\./bench\.toml not used \(bench\.toml:2: "):
            board = tovrik.Board(simulated=True)
        with board:
            board.relay_set(1)
            board.relay_set(2)
            board.relays_off()
            self.assertEqual(board.relays(), set())
            with self.assertRaisesRegex(ValueError, r"^relay 'all' is a word of the tools' own"):
                board.relay_set("all")
        with self.assertRaises(tovrik.BenchFileError):
            tovrik.Board(simulated=True, bench="bench.toml")
        os.environ[tovrik.BENCH_VARIABLE] = "bench.toml"
        self.addCleanup(os.environ.pop, tovrik.BENCH_VARIABLE, None)
        with self.assertRaises(tovrik.BenchFileError):
            tovrik.Board(simulated=True)
        with tovrik.Board(simulated=True, bench=False) as board:
            self.assertEqual(board.bench.path, "", "bench=False reads no file")

    def test_a_file_with_a_mistake_is_refused_with_its_line_before_the_board(self) -> None:
        cases = [
            ("[relays]\nuut_power = 5\nfan = 25\n", "bad.toml:3: relay 25 is out of range 0..19"),
            ("[relays]\nuut_power = 5\n\nmains = 5\n",
             "bad.toml:4: relay 5 already has the name 'uut_power' (line 2)"),
            ("[relays]\nuut = 5\n[inputs]\nuut = 3\n", "bad.toml:4: name 'uut' already names relay 5 (line 2)"),
            ("[channels]\nv = { channel = 4, min = \"2.4 A\" }\n",
             "bad.toml:2: channel 'v' min '2.4 A' has unit 'A': needs V or mV"),
            ("[relays]\np = 5\n[inputs]\nr = 3\n[simulate.inputs]\nr = { follows = \"p\", delay = \"-5 ms\" }\n",
             "bad.toml:6: input 'r' delay '-5 ms' is out of range 0..60000 ms"),
            ("[relays]\np = 5\n[outputs]\nfan = 1\n",
             "bad.toml:3: unknown part 'outputs': a bench file has relays, inputs, channels and simulate"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                path = self.write("bad.toml", text)
                with self.assertRaises(tovrik.BenchFileError) as refused:
                    tovrik.Board(simulated=True, bench=path)
                self.assertEqual(str(refused.exception), os.path.join(self.folder, message))
                self.assertEqual(self.board_status()["users"], [], "the board was not taken")

    def test_the_simulated_unit_answers_a_script(self) -> None:
        # Inputs the bench does not drive, set by hand before it starts and
        # while it runs, keep their levels through the unit's answers.
        self.panel("input", "9", "1")
        bench = subprocess.Popen([program("TOVRIK_SIM_TOOL"), "bench", self.bench_file],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(bench.wait)
        self.addCleanup(bench.send_signal, 2)
        deadline = time.monotonic() + 5
        while self.board_status().get("bench") is None:
            self.assertLess(time.monotonic(), deadline, "the bench never showed as running")
            time.sleep(0.01)
        self.panel("input", "10", "1")
        with tovrik.Board(simulated=True, bench=self.bench_file) as board:
            board.relay_set("uut_power")
            self.assertTrue(board.wait_input("uut_ready", 1, timeout=2), "uut_ready never came up")
            self.assertEqual((board.input(9), board.input(10)), (1, 1))
            self.assertEqual([str(failure) for failure in board.check()
                              if failure.channel == 4], [])
            board.relay_clear("uut_power")


CASES = os.path.join(os.path.dirname(__file__), "..", "bench_file", "bench_cases.json")


class BenchCasesTest(unittest.TestCase):
    """Each file of the table, read from a file as Board(bench=...) reads
    it: the table's line as the BenchFileError, or a Bench when the table
    takes the file."""

    def test_each_file_gets_the_tables_line(self) -> None:
        with open(CASES, encoding="utf-8") as file:
            cases = json.load(file)["cases"]
        self.assertGreater(len(cases), 40)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "b.toml")
            for case in cases:
                with self.subTest(case=case["case"]):
                    text = (bytes.fromhex(case["hex"]) if "hex" in case
                            else "".join(line + "\n" for line in case["lines"]).encode())
                    with open(path, "wb") as file:
                        file.write(text)
                    if case["line"] is None:
                        self.assertIsInstance(_bench.load_bench(path), tovrik.Bench)
                        continue
                    with self.assertRaises(tovrik.BenchFileError) as refused:
                        _bench.load_bench(path)
                    self.assertEqual(str(refused.exception), os.path.join(folder, case["line"]))

    def test_what_is_no_bench_file_is_refused_without_reading_it(self) -> None:
        """A directory, a FIFO, a device that never ends, a 100 MB file
        (sparse) and keys and expressions nested 50,000 deep: each one
        BenchFileError line, at once, as the tools refuse them."""
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "fifo.toml")
            os.mkfifo(fifo)
            big = os.path.join(folder, "big.toml")
            with open(big, "wb") as file:
                file.truncate(100 << 20)
            key = os.path.join(folder, "key.toml")
            with open(key, "w", encoding="utf-8") as file:
                file.write("a" + ".a" * 50000 + " = 1\n")
            expression = os.path.join(folder, "expression.toml")
            with open(expression, "w", encoding="utf-8") as file:
                file.write("[relays]\np = 1\n[inputs]\nr = 2\n[simulate.inputs]\n"
                           f"r = {{ follows = \"{'not ' * 50000}p\" }}\n")
            cases = [
                (folder, f"bench file '{folder}': a directory, not a regular file"),
                (fifo, f"bench file '{fifo}': a FIFO, not a regular file"),
                ("/dev/zero", "bench file '/dev/zero': a character device, not a regular file"),
                (big, f"bench file '{big}' is larger than 256 KiB, the most a bench file may hold"),
                (key, f"{key}:1: tables and arrays nested more than 16 deep"),
                (expression, f"{expression}:6: input 'r' follows: relay expression "
                             f"'{'not ' * 16}... (200001 bytes)': nested more than 32 deep"),
            ]
            for path, line in cases:
                with self.subTest(path=path):
                    with self.assertRaises(tovrik.BenchFileError) as refused:
                        _bench.load_bench(path)
                    self.assertEqual(str(refused.exception), line)


if __name__ == "__main__":
    unittest.main()
