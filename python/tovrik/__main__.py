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

from ._board import Board
from ._errors import BoardError
from ._facts import facts


def bit_row(bits: int, count: int) -> str:
    """bits as count digits, the highest bit first."""
    return "".join("1" if bits >> n & 1 else "0" for n in reversed(range(count)))


def reading(board: Board) -> str:
    """One reading of the open board as text, one item a line."""
    kind = "simulated board" if board.simulated else "real board"
    board_facts = facts()
    inputs = board.inputs()
    relays = board.relays()
    relay_bits = sum(1 << n for n in relays)
    on = " ".join(str(n) for n in sorted(relays)) or "none"
    lines = [
        f"driver {board.version}, {kind}",
        f"inputs   31..0  {bit_row(inputs, board_facts.inputs)}  0x{inputs:08X}",
        f"relays   19..0  {bit_row(relay_bits, board_facts.relays)}  on: {on}",
        "Ch  Counts   Volts",
    ]
    for channel in range(board_facts.channels):
        count, volts, degc = board._channel(channel)
        line = f"{channel:2d}  {count:6d}  {volts:6.3f}"
        if channel == board_facts.thermistor_channel:
            if degc is None:
                line += "  outside the thermistor's table"
            else:
                line += f"  {degc:6.2f} degC"
        lines.append(line)
    return "\n".join(lines) + "\n"


def _say(line: str) -> None:
    """One line on standard error, after the program's name; nothing when
    standard error is closed too."""
    if sys.stderr is not None:
        try:
            sys.stderr.write(f"tovrik: {line}\n")
            sys.stderr.flush()
        except (OSError, ValueError):
            pass


def _write_out(text: str) -> bool:
    """Writes text to standard output and flushes it.  False, after saying
    why in one line, when it is closed or cannot be written."""
    if sys.stdout is None:
        _say("cannot write the output: standard output is closed")
        return False
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except OSError as error:
        # What could not be written goes nowhere, so that the flush at exit
        # does not fail again with a traceback.
        try:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        except (OSError, ValueError):
            pass
        _say(f"cannot write the output: {error.strerror or error}")
        return False
    except ValueError:
        _say("cannot write the output: standard output is closed")
        return False
    return True


class _Parser(argparse.ArgumentParser):
    """argparse, whose help and version texts go through _write_out: output
    that cannot be written ends the run with status 1 rather than 0."""

    def print_help(self, file=None) -> None:  # type: ignore[no-untyped-def]
        if file is None and not _write_out(self.format_help()):
            raise SystemExit(1)
        if file is not None:
            super().print_help(file)


def main(argv: list[str] | None = None) -> int:
    """Runs the command; returns its exit status."""
    parser = _Parser(
        prog="python3 -m tovrik", description="Print one reading of the Tovrik board."
    )
    parser.add_argument(
        "--simulated", action="store_true", help="the simulated board (libtovrik-sim.so.1)"
    )
    try:
        arguments = parser.parse_args(argv)
    except SystemExit as leaving:
        return leaving.code if isinstance(leaving.code, int) else 2
    # Nowhere to put the reading: said before the board is touched.
    if sys.stdout is None:
        _write_out("")
        return 1
    try:
        with Board(simulated=arguments.simulated) as board:
            text = reading(board)
    except BoardError as error:
        _say(str(error))
        return 1
    return 0 if _write_out(text) else 1


if __name__ == "__main__":
    sys.exit(main())
