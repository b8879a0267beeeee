"""python3 -m tovrik [--simulated]: one reading of the board.

Prints the driver version, the 32 inputs, the relays on (from the shared
relay shadow) and every analog channel's count and volts, with channel 10 in
degC.  Exit status 0, or 1 with one line on stderr when the board cannot be
opened or the reading cannot be written.
"""

from __future__ import annotations

import argparse
import os
import sys

from ._board import ANALOG_CHANNELS, DIGITAL_INPUTS, RELAY_COUNT, THERMISTOR_CHANNEL, Board
from ._errors import BoardError


def bit_row(bits: int, count: int) -> str:
    """bits as count digits, the highest bit first."""
    return "".join("1" if bits >> n & 1 else "0" for n in reversed(range(count)))


def reading(board: Board) -> str:
    """One reading of the open board as text, one item a line."""
    kind = "simulated board" if board.simulated else "real board"
    inputs = board.inputs()
    relays = board.relays()
    relay_bits = sum(1 << n for n in relays)
    on = " ".join(str(n) for n in sorted(relays)) or "none"
    lines = [
        f"driver {board.version}, {kind}",
        f"inputs   31..0  {bit_row(inputs, DIGITAL_INPUTS)}  0x{inputs:08X}",
        f"relays   19..0  {bit_row(relay_bits, RELAY_COUNT)}  on: {on}",
        "Ch  Counts   Volts",
    ]
    for channel in range(ANALOG_CHANNELS):
        count, volts, degc = board._channel(channel)
        line = f"{channel:2d}  {count:6d}  {volts:6.3f}"
        if channel == THERMISTOR_CHANNEL:
            if degc is None:
                line += "  outside the thermistor's table"
            else:
                line += f"  {degc:6.2f} degC"
        lines.append(line)
    return "\n".join(lines) + "\n"


def main(argv: list[str] | None = None) -> int:
    """Runs the command; returns its exit status."""
    parser = argparse.ArgumentParser(
        prog="python3 -m tovrik", description="Print one reading of the Tovrik board."
    )
    parser.add_argument(
        "--simulated", action="store_true", help="the simulated board (libtovrik-sim.so.1)"
    )
    arguments = parser.parse_args(argv)
    try:
        with Board(simulated=arguments.simulated) as board:
            text = reading(board)
    except BoardError as error:
        print(f"tovrik: {error}", file=sys.stderr)
        return 1
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except OSError as error:
        # What could not be written goes nowhere, so that the flush at exit
        # does not fail again with a traceback.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        print(f"tovrik: cannot write the output: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
