"""A simulated board of the test's own, with the real panel and console
beside it.

Each test gets a fresh state file in a private folder (TOVRIK_SIM_STATE is
set for this process and every program it starts), changes the board with
the `tovrik-sim` panel, reads what the board latched through the panel's
JSON status, and can start the `tovrik-test-sim` console under a
pseudo-terminal or another Python program holding a Board.

The build names the programs in the environment: TOVRIK_SIM_TOOL (the
panel), TOVRIK_TEST_CONSOLE (the console) and TOVRIK_LIBRARY_PATH (the
folder of libtovrik-sim.so.1).
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

DEADLINE = 10.0  # seconds for anything a test waits for

# A second library program: opens the simulated board, says so, and holds it
# until its standard input ends.
HOLDER = """\
import sys, tovrik
board = tovrik.Board(simulated=True)
print("open", flush=True)
sys.stdin.read()
board.close()
"""


def program(variable: str) -> str:
    path = os.environ.get(variable, "")
    if not path:
        raise unittest.SkipTest(f"{variable} names no program (run the tests through ctest)")
    return path


class SimulatedBenchCase(unittest.TestCase):
    """A test case on a fresh simulated board of its own."""

    def setUp(self) -> None:
        folder = tempfile.mkdtemp(prefix="tovrik-python-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.folder = folder
        self.state_file = os.path.join(folder, "board.state")
        saved = os.environ.get("TOVRIK_SIM_STATE")
        os.environ["TOVRIK_SIM_STATE"] = self.state_file
        self.addCleanup(self._restore_state_variable, saved)
        self.panel("reset")

    @staticmethod
    def _restore_state_variable(saved: str | None) -> None:
        if saved is None:
            os.environ.pop("TOVRIK_SIM_STATE", None)
        else:
            os.environ["TOVRIK_SIM_STATE"] = saved

    def panel(self, *words: str) -> str:
        """Runs tovrik-sim with these words; its output (fails the test when
        it does not end with status 0)."""
        done = subprocess.run(
            [program("TOVRIK_SIM_TOOL"), *words],
            capture_output=True,
            text=True,
            timeout=DEADLINE,
        )
        if done.returncode != 0:
            self.fail(f"tovrik-sim {' '.join(words)}: status {done.returncode}: {done.stderr}")
        return done.stdout

    def board_status(self) -> dict:
        """The panel's JSON status of the board."""
        return json.loads(self.panel("status", "--json"))

    def wait_until(self, condition, what: str) -> None:
        """Waits for condition() to be true; fails the test after DEADLINE."""
        deadline = time.monotonic() + DEADLINE
        while not condition():
            if time.monotonic() > deadline:
                self.fail(f"{what} within {DEADLINE} s")
            time.sleep(0.02)

    def wait_for_holder(self, pid: int) -> None:
        """Waits until the board's status names pid among its users."""
        self.wait_until(
            lambda: pid in [user["pid"] for user in self.board_status()["users"]],
            f"process {pid} did not take the board",
        )

    def start_console(self) -> Console:
        """The console on this board under a pseudo-terminal, holding it."""
        console = Console(program("TOVRIK_TEST_CONSOLE"))
        self.addCleanup(console.kill)
        self.wait_for_holder(console.pid)
        return console

    def start_holder(self) -> subprocess.Popen:
        """Another Python program holding a Board on this board."""
        holder = subprocess.Popen(
            [sys.executable, "-c", HOLDER],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
        )
        self.addCleanup(self._end_holder, holder)
        line = holder.stdout.readline()
        self.assertEqual(line, "open\n", "the holding program could not open the board")
        return holder

    @staticmethod
    def _end_holder(holder: subprocess.Popen) -> None:
        holder.stdin.close()
        try:
            holder.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            holder.kill()
            holder.wait()
        holder.stdout.close()

    def run_python(self, *arguments: str) -> subprocess.CompletedProcess:
        """python3 with these arguments, in this test's environment."""
        return subprocess.run(
            [sys.executable, *arguments], capture_output=True, text=True, timeout=DEADLINE
        )


class Console:
    """tovrik-test-sim on a pseudo-terminal of its own (its controlling
    terminal), whose output is read and dropped so that it never blocks."""

    def __init__(self, path: str) -> None:
        environment = dict(os.environ, TERM="xterm")
        pid, terminal = os.forkpty()
        if pid == 0:
            try:
                os.execve(path, [path], environment)
            finally:
                os._exit(127)
        self.pid = pid
        self.terminal = terminal
        self.status: int | None = None
        self._reader = threading.Thread(target=self._drain, daemon=True)
        self._reader.start()

    def _drain(self) -> None:
        try:
            while os.read(self.terminal, 1 << 16):
                pass
        except OSError:
            pass  # EIO: the console is gone

    def type(self, keys: bytes) -> None:
        os.write(self.terminal, keys)

    def quit(self) -> int:
        """Types q and waits for the console to end; its exit status."""
        self.type(b"q")
        return self._wait()

    def _wait(self) -> int:
        deadline = time.monotonic() + DEADLINE
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
            elif time.monotonic() > deadline:
                raise AssertionError(f"the console did not end within {DEADLINE} s")
            else:
                time.sleep(0.02)
        self._reader.join(DEADLINE)
        os.close(self.terminal)
        return self.status

    def kill(self) -> None:
        if self.status is None:
            os.kill(self.pid, 9)
            self._wait()
