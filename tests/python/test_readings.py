"""Every reading and switch of a Board against the board the panel sets up
and reads back."""

from __future__ import annotations

import re
import threading
import time
import unittest

import tovrik
import tovrik.sim
from simulated_bench import SimulatedBenchCase


class ReadingsTest(SimulatedBenchCase):
    def setUp(self) -> None:
        super().setUp()
        self.board = tovrik.Board(simulated=True)
        self.addCleanup(self.board.close)

    def test_version(self) -> None:
        self.assertEqual(self.board.version, "1.2")

    def test_inputs_word_and_each_input(self) -> None:
        for word in (0x00000000, 0xFFFFFFFF, 0x8000A5C3, 0x00000001, 0x7FFFFFFE):
            with self.subTest(word=f"{word:08X}"):
                self.panel("inputs", f"{word:08X}")
                self.assertEqual(self.board.inputs(), word)
                levels = [self.board.input(n) for n in range(32)]
                self.assertEqual(levels, [word >> n & 1 for n in range(32)])

    def test_one_input_follows_the_panel(self) -> None:
        self.panel("input", "7", "1")
        self.assertEqual((self.board.input(7), self.board.input(6)), (1, 0))
        self.panel("input", "7", "0")
        self.assertEqual(self.board.input(7), 0)

    def test_count_and_volts_as_the_panel_shows_them(self) -> None:
        # (channel, what the panel is told, the signed count)
        cases = [
            (0, "0", 0),
            (4, "2048", 2048),
            (4, "2.5V", 2048),
            (1, "819", 819),
            (3, "0x8000", -32768),
            (5, "0xFFFF", -1),
            (9, "0x7FFF", 32767),
            (10, "1379", 1379),
        ]
        for channel, value, count in cases:
            with self.subTest(channel=channel, value=value):
                self.panel("analog", str(channel), value)
                shown = self.board_status()
                self.assertEqual(self.board.count(channel), count)
                self.assertEqual(shown["counts"][channel], count)
                volts = self.board.volts(channel, exact=True)
                self.assertAlmostEqual(volts, count / 819.0, places=12)
                self.assertEqual(round(volts, 3), shown["volts"][channel])
                self.assertEqual(self.board.volts(channel), float(f"{volts:.3f}"))

    def test_each_channel_is_read_apart(self) -> None:
        for channel in range(11):
            self.panel("analog", str(channel), str(100 * channel + 7))
        self.assertEqual(
            [self.board.count(channel) for channel in range(11)],
            [100 * channel + 7 for channel in range(11)],
        )
        self.assertEqual(self.board.counts(), [100 * channel + 7 for channel in range(11)])

    def test_celsius_as_the_console_shows_it(self) -> None:
        for degc in ("25", "-39.5", "0", "57.3", "124.9"):
            with self.subTest(degc=degc):
                self.panel("temp", "--", degc)
                celsius = self.board.celsius()
                self.assertIsNotNone(celsius)
                self.assertEqual(celsius, self.board_status()["degC"])
                self.assertEqual(celsius, float(f"{self.board.celsius(exact=True):.2f}"))
                # the panel picks the count nearest the temperature asked
                self.assertAlmostEqual(celsius, float(degc), delta=0.15)

    def test_celsius_outside_the_table_is_none(self) -> None:
        # 0 and negative volts, below about 0.075 V, above about 3.274 V
        for count in ("0", "0x8000", "0xFFFF", "61", "2682", "0x7FFF"):
            with self.subTest(count=count):
                self.panel("analog", "10", count)
                self.assertIsNone(self.board.celsius())
                self.assertIsNone(self.board_status()["degC"])

    def test_celsius_at_the_table_edges(self) -> None:
        for count in ("62", "2681"):
            with self.subTest(count=count):
                self.panel("analog", "10", count)
                self.assertEqual(
                    round(self.board.celsius(), 2), self.board_status()["degC"]
                )

    def test_relays_switch_the_board_and_read_back(self) -> None:
        for relay in (0, 12, 19):
            self.board.relay_set(relay)
        self.assertEqual(self.board.relays(), {0, 12, 19})
        self.assertEqual(self.latched(), {0, 12, 19})

        self.board.relay_clear(12)
        self.board.relay_set(0)  # already on: sent again, stays on
        self.assertEqual(self.board.relays(), {0, 19})
        self.assertEqual(self.latched(), {0, 19})

        self.board.relay_clear(5)  # already off
        self.assertEqual(self.board.relays(), {0, 19})

    def test_relays_read_the_shadow_an_earlier_board_left(self) -> None:
        self.board.relay_set(16)
        self.board.relay_set(3)
        self.board.close()
        with tovrik.Board(simulated=True) as board:
            self.assertEqual(board.relays(), {3, 16})

    def test_relays_off_leaves_every_relay_off_and_sends_them_even_when_off(self) -> None:
        for relay in (2, 11, 19):
            self.board.relay_set(relay)
        self.board.relays_off()
        self.assertEqual((self.board.relays(), self.latched()), (set(), set()))
        # A board whose outputs differ from the shadow (reset under it) is
        # sent the relays all the same.
        self.board.relay_set(4)
        self.panel("reset", "--force")
        self.panel("inputs", "0")
        self.board.relays_off()
        self.assertEqual(self.latched(), set())

    def test_relay_context_switches_off_however_the_block_ends(self) -> None:
        with self.board.relay(6):
            self.assertEqual(self.latched(), {6})
        self.assertEqual(self.latched(), set())
        with self.assertRaises(KeyError), self.board.relay(7):
            self.assertEqual(self.latched(), {7})
            raise KeyError("a failing check")
        self.assertEqual((self.board.relays(), self.latched()), (set(), set()))
        with self.assertRaises(ValueError):
            self.board.relay(20).__enter__()

    def test_levels_and_times_in_the_tools_words(self) -> None:
        # Each level word of the tools, set by the panel and by SimBoard, and
        # waited for by the Board; each form of a time.
        words = [("1", 1), ("on", 1), ("high", 1), ("HIGH", 1), (True, 1), (1, 1),
                 ("0", 0), ("off", 0), ("low", 0), ("Off", 0), (False, 0), (0, 0)]
        with tovrik.sim.SimBoard(self.state_file) as sim:
            for word, level in words:
                with self.subTest(word=word):
                    sim.set_input(9, word)
                    self.assertEqual(self.board.input(9), level)
                    if isinstance(word, str):
                        self.panel("input", "9", word)
                        self.assertEqual(self.board.input(9), level)
                    for other, other_level in words:
                        self.assertEqual(self.board.wait_input(9, other, timeout=0),
                                         other_level == level, other)
        for timeout, least in (("20ms", 0.02), ("0.02s", 0.02), ("20MS", 0.02), (0.02, 0.02)):
            with self.subTest(timeout=timeout):
                start = time.monotonic()
                self.assertFalse(self.board.wait_input(9, "high", timeout=timeout))
                self.assertGreaterEqual(time.monotonic() - start, least)
        for bad, says in ((("up",), "level 'up' is not 0 or 1, off or on, low or high"),
                          ((1, "2 s"), "timeout '2 s' is not a time like 200ms or 1.5s"),
                          ((1, -1), "timeout -1 is not a number of seconds, 0 or more")):
            with self.subTest(bad=bad), self.assertRaisesRegex(ValueError, "^" + re.escape(says)):
                self.board.wait_input(9, *bad if len(bad) == 2 else (bad[0], 0))

    def test_wait_input_sees_a_change_and_times_out(self) -> None:
        self.assertTrue(self.board.wait_input(9, 0, timeout=0))
        self.assertFalse(self.board.wait_input(9, 1, timeout=0))
        self.assertFalse(self.board.wait_input(9, True, timeout=0.02))
        later = threading.Timer(0.05, self.panel, ("input", "9", "1"))
        later.start()
        self.addCleanup(later.join)
        started = time.monotonic()
        self.assertTrue(self.board.wait_input(9, 1, timeout=10))
        self.assertLess(time.monotonic() - started, 10)
        for bad in ((32, 1, 1), (9, 2, 1), (9, 1, -1), (9, 1, float("nan")), (9, "up", 1)):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                self.board.wait_input(*bad)

    def latched(self) -> set[int]:
        """The relays the board latched, as the panel reads them."""
        bits = self.board_status()["relay_bits"]
        return {n for n, bit in enumerate(bits) if bit}


if __name__ == "__main__":
    unittest.main()
