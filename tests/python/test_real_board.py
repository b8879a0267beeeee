"""Board() on the real board's driver library, built with stand-ins for the
port instructions and the system's answers to the claim
(TOVRIK_LIBRARY_PATH names its folder): what reaches the ports."""

from __future__ import annotations

import ctypes
import unittest

import tovrik
from tovrik import _driver

PORT_CONTROL = 0x606
PORT_ADC = 0x602
PORT_INPUT_SELECT = 0x600


class RealBoardTest(unittest.TestCase):
    def setUp(self) -> None:
        self.stand_in = ctypes.CDLL(_driver.library_file(simulated=False))
        self.stand_in.stand_in_ports_written.restype = ctypes.c_size_t
        self.stand_in.stand_in_ports_written.argtypes = [
            ctypes.POINTER(ctypes.c_uint16),
            ctypes.c_size_t,
        ]
        self.assertEqual(self.stand_in.stand_in_begin(), 1)
        self.addCleanup(self.stand_in.stand_in_end)

    def ports_written(self) -> list[int]:
        room = (ctypes.c_uint16 * 4096)()
        count = self.stand_in.stand_in_ports_written(room, len(room))
        return list(room[: min(count, len(room))])

    def test_opening_sets_the_board_up_before_the_first_reading(self) -> None:
        with tovrik.Board() as board:
            self.assertFalse(board.simulated)
            self.assertEqual(board.input(5), 0)
        self.assertEqual(
            self.ports_written(),
            [PORT_CONTROL, PORT_ADC, PORT_INPUT_SELECT],
            "the control register, one settling conversion, then the input group",
        )


if __name__ == "__main__":
    unittest.main()
