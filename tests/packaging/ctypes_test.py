"""Loads libtovrik-sim from Python through ctypes and reads an input that
was set on the simulated board through its control library.

    ctypes_test.py LIBTOVRIK_SIM SIM_PROBE   (TOVRIK_SIM_STATE names the board)
"""
import ctypes
import os
import subprocess
import sys


def main():
    library, probe = sys.argv[1], sys.argv[2]
    # A fresh board: all inputs 0 but the one set here.
    if os.path.exists(os.environ["TOVRIK_SIM_STATE"]):
        os.remove(os.environ["TOVRIK_SIM_STATE"])
    subprocess.run([probe, "input", "7", "1"], check=True)

    driver = ctypes.CDLL(library)
    for name in ("io_version", "io_init", "digital_in", "relay_set"):
        function = getattr(driver, name)
        function.argtypes = [ctypes.c_uint16]
        function.restype = ctypes.c_uint16
    driver.digital_in_ref.argtypes = [ctypes.POINTER(ctypes.c_uint16)]
    driver.digital_in_ref.restype = ctypes.c_uint16

    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append(f"{what}: got {got}, expected {wanted}")

    expect("io_version(0)", driver.io_version(0), 12)
    expect("io_init(345)", driver.io_init(345), 345)
    expect("digital_in(7)", driver.digital_in(7), 1)
    expect("digital_in(6)", driver.digital_in(6), 0)
    expect("digital_in(39), taken mod 32", driver.digital_in(39), 1)
    variable = ctypes.c_uint16(7)
    expect("digital_in_ref(&7)", driver.digital_in_ref(ctypes.byref(variable)), 1)
    expect("variable after digital_in_ref", variable.value, 1)
    # Only the six operations are exported.
    expect("board_claim hidden", hasattr(driver, "_Z11board_claimPcm"), False)

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
