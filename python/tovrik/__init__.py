"""The Tovrik board from Python, for bench test scripts.

A Board opens the real board or the simulated one and reads and switches it
through the board's driver library (libtovrik.so.1 or libtovrik-sim.so.1),
loaded through ctypes: this package is plain Python with no build step.

    import tovrik

    with tovrik.Board(simulated=True) as board:
        board.relay_set(5)
        print(board.input(0), board.volts(4), board.celsius())

A board that cannot be opened raises BoardError with the driver's reason;
numbers out of range raise ValueError.  A bench file (Board(bench="bench.toml"),
else $TOVRIK_BENCH, else ./bench.toml) names the lines, so that every call
takes a name where it takes a number, and gives limits that board.check()
judges; board.measure(line) reads one channel or input against its
limits as a Measurement.  $TOVRIK_LIBRARY_PATH, when set, names
the folder to load the library from (and only from there); without it the
system's dynamic loader finds it.  `python3 -m tovrik [--simulated]` prints
one reading of the board.

tovrik.sim drives the simulated board's side (its inputs, channels, faults,
the relays it latched); tovrik.pytest_plugin gives pytest a `board` and a
`sim` fixture.
"""

# The package's version: the project's (project() in the top CMakeLists.txt;
# the build refuses another).  Board.version is the driver's, "1.2".
__version__ = "1.2.0"

from ._board import Board
from ._bench import BENCH_VARIABLE, Bench, BenchFileError, LimitFailure, Limits
from ._driver import LIBRARY_PATH_VARIABLE
from ._errors import BoardError
from ._measure import Measurement, MeasurementFailure
from ._facts import facts as _facts

# The board's counts, as the library was built: read from libtovrik-bench
# when first asked for, so that importing the package loads no library.
_FACT_NAMES = {
    "RELAY_COUNT": "relays",  # relays 0..19
    "DIGITAL_INPUTS": "inputs",  # inputs 0..31
    "ANALOG_CHANNELS": "channels",  # channels 0..10
    "THERMISTOR_CHANNEL": "thermistor_channel",  # the channel that carries the thermistor
}


def __getattr__(name: str) -> int:
    if name in _FACT_NAMES:
        value: int = getattr(_facts(), _FACT_NAMES[name])
        globals()[name] = value
        return value
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


__all__ = [
    "__version__",
    "ANALOG_CHANNELS",
    "BENCH_VARIABLE",
    "Bench",
    "BenchFileError",
    "LimitFailure",
    "Limits",
    "DIGITAL_INPUTS",
    "LIBRARY_PATH_VARIABLE",
    "RELAY_COUNT",
    "THERMISTOR_CHANNEL",
    "Board",
    "BoardError",
    "Measurement",
    "MeasurementFailure",
]
