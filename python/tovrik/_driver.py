"""Finding and loading the driver library, with the C types of its calls.

The real board's driver is libtovrik.so.1, the simulated board's
libtovrik-sim.so.1.  With TOVRIK_LIBRARY_PATH set to a folder, the library is
loaded from that folder and nowhere else; without it, the system's dynamic
loader finds it as it finds any library (LD_LIBRARY_PATH, then the folders
that ldconfig knows).
"""

from __future__ import annotations

import ctypes
import os
import threading

from ._errors import BoardError

LIBRARY_PATH_VARIABLE = "TOVRIK_LIBRARY_PATH"
REAL_LIBRARY = "libtovrik.so.1"
SIMULATED_LIBRARY = "libtovrik-sim.so.1"

_U16 = ctypes.c_uint16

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
    "tovrik_users": (ctypes.c_size_t, [ctypes.c_void_p, ctypes.c_size_t]),
    "tovrik_control": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t]),
    "tovrik_release_control": (None, []),
    "tovrik_control_holder": (ctypes.c_long, [ctypes.c_char_p, ctypes.c_size_t]),
    "tovrik_volts": (ctypes.c_double, [_U16]),
    "tovrik_celsius": (ctypes.c_double, [_U16]),
}

_loaded: dict[str, ctypes.CDLL] = {}
_loading = threading.Lock()


def library_file(simulated: bool) -> str:
    """The file the library is loaded from: a path inside
    $TOVRIK_LIBRARY_PATH when that is set, else the bare soname for the
    dynamic loader to find."""
    name = SIMULATED_LIBRARY if simulated else REAL_LIBRARY
    folder = os.environ.get(LIBRARY_PATH_VARIABLE, "")
    return os.path.join(folder, name) if folder else name


def load(simulated: bool) -> ctypes.CDLL:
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


def _load_file(file: str) -> ctypes.CDLL:
    if os.sep in file and not os.path.exists(file):
        raise BoardError(
            f"cannot load {os.path.basename(file)}: there is no {file} "
            f"(check {LIBRARY_PATH_VARIABLE})"
        )
    try:
        library = ctypes.CDLL(file)
    except OSError as error:
        raise BoardError(f"cannot load {file}: {error}") from None
    missing = [name for name in _PROTOTYPES if not hasattr(library, name)]
    if missing:
        raise BoardError(
            f"{file} is a driver without {', '.join(missing)}: "
            "install the driver that comes with this package"
        )
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library
