"""tovrik.sim against the tovrik-sim panel: each setting leaves the board as
the panel's own command leaves it, a bad value is refused in the panel's
words with nothing changed, and the relays read back are the ones the
panel's JSON status shows."""

from __future__ import annotations

import os
import subprocess
import unittest

import tovrik
import tovrik.sim
from simulated_bench import DEADLINE, SimulatedBenchCase, program

# What a setting changes of the panel's JSON status.
WORLD = ("inputs", "counts", "volts", "degC", "fault")

# (SimBoard call, arguments) and the panel's words that do the same.
SETTINGS = [
    (("set_input", 7, "on"), ["input", "7", "on"]),
    (("set_input", 31, True), ["input", "31", "1"]),
    (("set_inputs", 0x8000A5C3), ["inputs", "8000A5C3"]),
    (("set_count", 3, 0x8000), ["analog", "3", "0x8000"]),
    (("set_count", 5, -1), ["analog", "5", "-1"]),
    (("set_volts", 4, 2.5), ["analog", "4", "2.5V"]),
    (("set_volts", 0, -40.0), ["analog", "0", "-40V"]),
    (("set_celsius", 25), ["temp", "25"]),
    (("set_celsius", -39.5), ["temp", "--", "-39.5"]),
    (("set_celsius", 125), ["temp", "125C"]),
    (("set_fault", "no-board"), ["fault", "no-board"]),
    (("set_fault", "adc-stuck"), ["fault", "adc-stuck"]),
]

# Bad values and the panel's words for the same mistake.
REFUSALS = [
    (("set_input", 32, 1), ["input", "32", "1"]),
    (("set_input", -1, 1), ["input", "--", "-1", "1"]),
    (("set_input", 3, "maybe"), ["input", "3", "maybe"]),
    (("set_inputs", 0x100000000), ["inputs", "0x100000000"]),
    (("set_count", 11, 0), ["analog", "11", "0"]),
    (("set_count", 2, 70000), ["analog", "2", "70000"]),
    (("set_count", 2, -32769), ["analog", "2", "--", "-32769"]),
    (("set_volts", 1, 50), ["analog", "1", "50V"]),
    (("set_celsius", 200), ["temp", "200"]),
    (("set_celsius", -40), ["temp", "--", "-40"]),
    (("set_fault", "smoke"), ["fault", "smoke"]),
]


class SimTest(SimulatedBenchCase):
    def setUp(self) -> None:
        super().setUp()
        self.sim = tovrik.sim.SimBoard()
        self.addCleanup(self.sim.close)

    def world(self) -> dict:
        status = self.board_status()
        return {key: status[key] for key in WORLD}

    def panel_refusal(self, words: list[str]) -> str:
        done = subprocess.run(
            [program("TOVRIK_SIM_TOOL"), *words], capture_output=True, text=True, timeout=DEADLINE
        )
        self.assertEqual(done.returncode, 2, done.stderr)
        return done.stderr.removeprefix("tovrik-sim: ").rstrip("\n")

    def test_each_setting_leaves_the_board_as_the_panel_does(self) -> None:
        for (call, *arguments), words in SETTINGS:
            with self.subTest(call=call, arguments=arguments):
                self.panel("reset")
                getattr(self.sim, call)(*arguments)
                ours = self.world()
                self.panel("reset")
                self.panel(*words)
                self.assertEqual(ours, self.world())

    def test_a_bad_value_is_refused_in_the_panels_words_and_changes_nothing(self) -> None:
        self.panel("inputs", "0000FFFF")
        self.panel("analog", "2", "100")
        before = self.world()
        for (call, *arguments), words in REFUSALS:
            with self.subTest(call=call, arguments=arguments):
                with self.assertRaises(ValueError) as raised:
                    getattr(self.sim, call)(*arguments)
                self.assertEqual(str(raised.exception), self.panel_refusal(words))
                self.assertEqual(self.world(), before)

    def test_what_a_setting_answers(self) -> None:
        self.assertEqual(self.sim.set_volts(4, 2.5), 2048)
        self.assertEqual(self.sim.set_celsius(25), 25.0)
        self.sim.set_inputs(0x12345678)
        self.assertEqual(self.sim.inputs(), 0x12345678)

    def test_latched_relays_and_transfers_as_the_board_saw_them(self) -> None:
        with tovrik.Board(simulated=True) as board:
            board.relay_set(5)
            board.relay_set(12)
            self.assertEqual(self.sim.latched_relays(), frozenset({5, 12}))
            self.assertEqual(self.board_status()["relay_bits"][5], 1)
            board.relay_clear(5)
            self.assertEqual(
                self.sim.relay_transfers(),
                [
                    tovrik.sim.RelayTransfer(frozenset({5}), 43, True),
                    tovrik.sim.RelayTransfer(frozenset({5, 12}), 43, True),
                    tovrik.sim.RelayTransfer(frozenset({12}), 43, True),
                ],
            )
            self.assertEqual(self.sim.relay_transfers(), [], "each transfer read once")
            bits = self.board_status()["relay_bits"]
            self.assertEqual(self.sim.latched_relays(), {n for n, bit in enumerate(bits) if bit})

    def test_reset_is_refused_while_the_board_is_used_unless_forced(self) -> None:
        self.panel("inputs", "FFFFFFFF")
        with tovrik.Board(simulated=True) as board:
            board.relay_set(3)
            with self.assertRaisesRegex(tovrik.BoardError, rf"^cannot reset: the simulated board is used by {os.getpid()} \("):
                self.sim.reset()
            self.assertEqual(self.board_status()["inputs"], 0xFFFFFFFF)
            self.sim.reset(force=True)
        status = self.board_status()
        self.assertEqual((status["inputs"], status["relays"]), (0, 0))
        self.sim.set_input(1, 1)
        self.sim.reset()
        self.assertEqual(self.board_status()["inputs"], 0)

    def test_a_state_file_the_board_refuses_is_a_board_error(self) -> None:
        link = os.path.join(self.folder, "link.state")
        os.symlink(self.state_file, link)
        with self.assertRaises(tovrik.BoardError) as raised:
            tovrik.sim.SimBoard(link)
        self.assertIn(link, str(raised.exception))
        self.sim.close()
        with self.assertRaisesRegex(tovrik.BoardError, "closed"):
            self.sim.set_input(0, 1)


if __name__ == "__main__":
    unittest.main()
