"""Finding and loading the driver library, with the C types of its calls.

The real board's driver is libtovrik.so.1, the simulated board's
libtovrik-sim.so.1; bench files and the board's facts come from
libtovrik-bench.so.1, the tools' own reader.  With TOVRIK_LIBRARY_PATH set to
a folder, each library is loaded from that folder and nowhere else; without
it, the system's dynamic loader finds it as it finds any library
(LD_LIBRARY_PATH, then the folders that ldconfig knows).
"""

from __future__ import annotations

import ctypes
import os
import threading

from ._errors import BoardError

LIBRARY_PATH_VARIABLE = "TOVRIK_LIBRARY_PATH"
REAL_LIBRARY = "libtovrik.so.1"
SIMULATED_LIBRARY = "libtovrik-sim.so.1"
BENCH_LIBRARY = "libtovrik-bench.so.1"

_U16 = ctypes.c_uint16


class Holder(ctypes.Structure):
    """struct tovrik_holder of tovrik.h: the board's lock as this program sees it."""

    _fields_ = [("state", ctypes.c_int32), ("pid", ctypes.c_int32), ("name", ctypes.c_char * 16)]


# tovrik_wait_hooks's give_up: asked every few milliseconds while a call
# waits for another program's operation; non-zero ends the wait.
GIVE_UP = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_long, ctypes.c_void_p)

# name: (result type, argument types), as tovrik.h declares them.
_PROTOTYPES = {
    "io_version": (_U16, [_U16]),
    "io_init": (_U16, [_U16]),
    "relay_set": (_U16, [_U16]),
    "relay_clear": (_U16, [_U16]),
    "digital_in": (_U16, [_U16]),
    "analog_in": (_U16, [_U16]),
    "tovrik_open": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t]),
    "tovrik_close": (None, []),
    "tovrik_check": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t]),
    "tovrik_relays": (ctypes.c_uint32, []),
    "tovrik_input": (ctypes.c_int, [_U16]),
    "tovrik_inputs": (ctypes.c_int, [ctypes.POINTER(ctypes.c_uint32)]),
    "tovrik_channels": (ctypes.c_int, [ctypes.POINTER(_U16)]),
    "tovrik_users": (ctypes.c_size_t, [ctypes.c_void_p, ctypes.c_size_t]),
    "tovrik_control": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t]),
    "tovrik_release_control": (None, []),
    "tovrik_control_holder": (ctypes.c_long, [ctypes.c_char_p, ctypes.c_size_t]),
    "tovrik_lock_holder": (ctypes.c_int, [ctypes.POINTER(Holder)]),
    "tovrik_wait_hooks": (None, [GIVE_UP, ctypes.c_void_p, ctypes.c_void_p]),
    "tovrik_volts": (ctypes.c_double, [_U16]),
    "tovrik_celsius": (ctypes.c_double, [_U16]),
    "tovrik_version": (ctypes.c_uint32, []),
}

# The reads that neither wait nor block, each telling a lost board in the
# same call, called with the interpreter's lock held (ctypes.PyDLL): the
# cheapest call ctypes makes, and a read of a few port accesses is over
# before another thread could have run.
FAST_READS = ("tovrik_input", "tovrik_inputs")

_CHAR_P = ctypes.c_char_p
_SIZE = ctypes.c_size_t
_LONG = ctypes.c_long
_I16_P = ctypes.POINTER(ctypes.c_int16)


class SimTransfer(ctypes.Structure):
    """struct tovrik_sim_transfer of tovrik_sim.h."""

    _fields_ = [
        ("relays_on", ctypes.c_uint32),
        ("relays_known", ctypes.c_uint32),
        ("writes", ctypes.c_int32),
        ("departures", ctypes.c_int32),
    ]


# The simulated board's control calls (tovrik_sim.h, libtovrik-sim only).
SIM_PROTOTYPES = {
    "tovrik_sim_open": (ctypes.c_void_p, [_CHAR_P, _CHAR_P, _SIZE]),
    "tovrik_sim_close": (None, [ctypes.c_void_p]),
    "tovrik_sim_set_input": (ctypes.c_int, [ctypes.c_void_p, _LONG, ctypes.c_int, _CHAR_P, _SIZE]),
    "tovrik_sim_set_inputs": (None, [ctypes.c_void_p, ctypes.c_uint32]),
    "tovrik_sim_inputs": (ctypes.c_uint32, [ctypes.c_void_p]),
    "tovrik_sim_set_count": (ctypes.c_int, [ctypes.c_void_p, _LONG, _LONG, _CHAR_P, _SIZE]),
    "tovrik_sim_set_volts": (
        ctypes.c_int,
        [ctypes.c_void_p, _LONG, ctypes.c_double, _I16_P, _CHAR_P, _SIZE],
    ),
    "tovrik_sim_set_celsius": (
        ctypes.c_int,
        [ctypes.c_void_p, ctypes.c_double, _I16_P, ctypes.POINTER(ctypes.c_double), _CHAR_P, _SIZE],
    ),
    "tovrik_sim_set_fault": (ctypes.c_int, [ctypes.c_void_p, _CHAR_P, _CHAR_P, _SIZE]),
    "tovrik_sim_latched_relays": (ctypes.c_uint32, [ctypes.c_void_p]),
    "tovrik_sim_relay_mark": (ctypes.c_uint64, [ctypes.c_void_p]),
    "tovrik_sim_relay_transfers": (
        _SIZE,
        [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(SimTransfer), _SIZE],
    ),
    "tovrik_sim_reset": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, _CHAR_P, _SIZE]),
}


class Library:
    """A loaded driver library: `calls` with the C types of every call set,
    `fast`, the same library's FAST_READS called with the interpreter's
    lock held, and `with_errno`, the same library again for calls whose
    failure is told by errno (tovrik(3), ERRORS), kept for ctypes.get_errno()
    right after each call.  Only the simulated board's control calls go
    through it: keeping errno costs every call a little, and the Board's
    calls need only the line."""

    def __init__(
        self, file: str, calls: ctypes.CDLL, fast: ctypes.PyDLL, with_errno: ctypes.CDLL
    ) -> None:
        self.file = file
        self.calls = calls
        self.fast = fast
        self.with_errno = with_errno


# The bench file reader's calls (tovrik_bench.h); the JSON they hand back
# is given back with tovrik_bench_free, so it comes as a plain pointer.
BENCH_PROTOTYPES = {
    "tovrik_bench_read": (ctypes.c_void_p, [_CHAR_P, _CHAR_P, _SIZE]),
    "tovrik_bench_parse": (ctypes.c_void_p, [_CHAR_P, _SIZE, _CHAR_P, _CHAR_P, _SIZE]),
    "tovrik_bench_free": (None, [ctypes.c_void_p]),
    "tovrik_bench_board": (_CHAR_P, []),
}

_loaded: dict[str, Library] = {}
_loaded_bench: dict[str, ctypes.CDLL] = {}
_loading = threading.Lock()


def library_file(simulated: bool) -> str:
    """The file the driver library is loaded from: a path inside
    $TOVRIK_LIBRARY_PATH when that is set, else the bare soname for the
    dynamic loader to find."""
    return _file_of(SIMULATED_LIBRARY if simulated else REAL_LIBRARY)


def _file_of(name: str) -> str:
    folder = os.environ.get(LIBRARY_PATH_VARIABLE, "")
    return os.path.join(folder, name) if folder else name


def load(simulated: bool) -> Library:
    """The driver library for the simulated or the real board, loaded once
    per process with the C types of every call set.  Raises BoardError when
    the library cannot be loaded or lacks a call this package needs."""
    file = library_file(simulated)
    with _loading:
        library = _loaded.get(file)
        if library is None:
            library = _load_file(file)
            _loaded[file] = library
        return library


def bench_calls() -> ctypes.CDLL:
    """libtovrik-bench, loaded once per file with the C types of its calls
    set (errno kept for ctypes.get_errno).  Raises BoardError when it cannot
    be loaded or lacks a call."""
    file = _file_of(BENCH_LIBRARY)
    with _loading:
        calls = _loaded_bench.get(file)
        if calls is None:
            calls = _load_typed(file, BENCH_PROTOTYPES, "a bench file reader", "library",
                                use_errno=True)
            _loaded_bench[file] = calls
        return calls


def sim_calls(library: Library) -> ctypes.CDLL:
    """The simulated library's control calls, typed, with errno kept for
    ctypes.get_errno(); BoardError when the library lacks them (the real
    board's, or an older one)."""
    calls = library.with_errno
    missing = [name for name in SIM_PROTOTYPES if not hasattr(calls, name)]
    if missing:
        raise BoardError(
            f"{library.file} has no simulated board's control calls "
            f"({', '.join(missing)}): install the driver that comes with this package"
        )
    _typed(calls, SIM_PROTOTYPES)
    return calls


def _typed(library: ctypes.CDLL, prototypes: dict) -> None:
    for name, (result, arguments) in prototypes.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments


def _check_there(file: str) -> None:
    """BoardError for a file in $TOVRIK_LIBRARY_PATH that is not there."""
    if os.sep in file and not os.path.exists(file):
        raise BoardError(
            f"cannot load {os.path.basename(file)}: there is no {file} "
            f"(check {LIBRARY_PATH_VARIABLE})"
        )


def _load_typed(file: str, prototypes: dict, what: str, kind: str,
                use_errno: bool = False) -> ctypes.CDLL:
    """The library in file with its calls typed; BoardError when it cannot be
    loaded or lacks one of the calls (what it is, and which kind of library
    to install instead)."""
    _check_there(file)
    try:
        library = ctypes.CDLL(file, use_errno=use_errno)
    except OSError as error:
        raise BoardError(f"cannot load {file}: {error}") from None
    missing = [name for name in prototypes if not hasattr(library, name)]
    if missing:
        raise BoardError(
            f"{file} is {what} without {', '.join(missing)}: "
            f"install the {kind} that comes with this package"
        )
    _typed(library, prototypes)
    return library


def _load_file(file: str) -> Library:
    library = _load_typed(file, _PROTOTYPES, "a driver", "driver")
    # The same file again: the dynamic loader hands back the library already
    # loaded, so both name one copy of the driver.
    fast = ctypes.PyDLL(file)
    _typed(fast, {name: _PROTOTYPES[name] for name in FAST_READS})
    return Library(file, library, fast, ctypes.CDLL(file, use_errno=True))
