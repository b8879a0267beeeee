"""Sharing the board between a Board, the console and other programs: a
Board opens beside them and they beside it, each sees what the others
switch, and relay control keeps the others' hands off the relays."""

from __future__ import annotations

import os
import signal
import subprocess
import time
import unittest

import sys

import tovrik
from simulated_bench import DEADLINE, SimulatedBenchCase, program


# A Board opened while another program holds the board's lock, stopped:
# the wait ends after LOCK_WAIT_SECONDS (shortened here) naming it.
WAITING = (
    "import tovrik, tovrik._board\n"
    "tovrik._board.LOCK_WAIT_SECONDS = {seconds}\n"
    "print('start', flush=True)\n"
    "try:\n"
    "    tovrik.Board(simulated=True)\n"
    "except tovrik.BoardError as error:\n"
    "    print(error)\n"
    "except KeyboardInterrupt:\n"
    "    print('interrupted')\n"
)


class SharingTest(SimulatedBenchCase):
    def stopped_holder(self) -> int:
        """A program holding the board's lock, stopped (SIGSTOP): its pid."""
        holder = subprocess.Popen(
            [program("TOVRIK_SHARE_HOLDER"), self.state_file, "lock", "4352"],
            stdout=subprocess.PIPE,
            text=True,
        )
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertTrue(holder.stdout.readline().startswith("ready "))
        holder.stdout.close()
        os.kill(holder.pid, signal.SIGSTOP)
        return holder.pid

    def test_a_wait_for_a_stopped_holder_names_it_or_ends_on_ctrl_c(self) -> None:
        pid = self.stopped_holder()
        timed = self.run_python("-c", WAITING.format(seconds=0.3))
        self.assertEqual(
            timed.stdout,
            f"start\nthe board is held by process {pid} (share_holder), which is stopped: "
            "it keeps the board until it is continued; gave up waiting after 0.3 s\n",
            timed.stderr,
        )
        waiting = subprocess.Popen(
            [sys.executable, "-c", WAITING.format(seconds=60)],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.assertEqual(waiting.stdout.readline(), "start\n")
        time.sleep(0.3)  # in the wait by now
        waiting.send_signal(signal.SIGINT)
        out, err = waiting.communicate(timeout=DEADLINE)
        self.assertEqual(out, "interrupted\n", err)
        self.assertEqual(err, "")

    def test_a_board_opens_beside_a_running_console_and_sees_its_relays(self) -> None:
        console = self.start_console()
        with tovrik.Board(simulated=True) as board:
            self.assertIn(console.pid, [pid for pid, _ in board.users()])
            self.assertIn(os.getpid(), [pid for pid, _ in board.users()])
            console.type(b"S9\r")
            self.wait_until(lambda: 9 in board.relays(), "the console did not switch relay 9")
            board.relay_set(4)
            self.assertEqual(board.relays(), {4, 9})
        self.assertEqual(console.quit(), 0)

    def test_other_programs_run_beside_an_open_board(self) -> None:
        with tovrik.Board(simulated=True) as board:
            board.relay_set(2)
            other = self.run_python("-m", "tovrik", "--simulated")
            self.assertEqual(other.returncode, 0, other.stderr)
            self.assertIn("on: 2", other.stdout)
            holder = self.start_holder()
            self.wait_for_holder(holder.pid)

    def test_control_refuses_others_relay_commands_until_the_block_ends(self) -> None:
        script = (
            "import tovrik, sys\n"
            "with tovrik.Board(simulated=True) as board:\n"
            "    try:\n"
            "        board.relay_set(6)\n"
            "    except tovrik.BoardError as error:\n"
            "        print(error)\n"
            "    print(board.input(0))\n"
        )
        with tovrik.Board(simulated=True) as board:
            with board.control():
                board.relay_set(5)
                other = self.run_python("-c", script)
                self.assertEqual(other.returncode, 0, other.stderr)
                self.assertEqual(
                    other.stdout,
                    f"relay control is held by process {os.getpid()} "
                    f"({self.process_name()}); wait until it ends, or end it\n0\n",
                )
                self.assertEqual(board.relays(), {5})
            other = self.run_python("-c", script)
            self.assertEqual(other.stdout, "0\n")
            self.assertEqual(board.relays(), {5, 6})

    def test_control_nests_and_ends_with_the_outermost_block(self) -> None:
        """The end of an inner block leaves control held: another program's
        relay command is still refused until the outer block ends."""
        script = (
            "import tovrik\n"
            "with tovrik.Board(simulated=True) as board:\n"
            "    try:\n"
            "        board.relay_set(9)\n"
            "        print('switched')\n"
            "    except tovrik.BoardError:\n"
            "        print('refused')\n"
        )
        with tovrik.Board(simulated=True) as board:
            with board.control():
                with board.control():
                    pass
                inside = self.run_python("-c", script)
                self.assertEqual(inside.stdout, "refused\n", inside.stderr)
                self.assertEqual(board.relays(), set())
            after = self.run_python("-c", script)
            self.assertEqual(after.stdout, "switched\n", after.stderr)
            self.assertEqual(board.relays(), {9})

    def test_closing_the_board_inside_control_gives_control_back_at_once(self) -> None:
        script = (
            "import tovrik\n"
            "with tovrik.Board(simulated=True) as board:\n"
            "    board.relay_set(7)\n"
        )
        board = tovrik.Board(simulated=True)
        with board.control():
            board.relay_set(5)
            board.close()
            other = self.run_python("-c", script)
            self.assertEqual(other.returncode, 0, other.stderr)
            self.assertEqual(other.stderr, "")
            self.assertEqual(self.board_status()["relay_bits"][7], 1)

    def test_a_console_runs_beside_an_open_board(self) -> None:
        with tovrik.Board(simulated=True):
            self.wait_for_holder(os.getpid())
            console = subprocess.run(
                [program("TOVRIK_TEST_CONSOLE")],
                input="S3\rq",
                capture_output=True,
                text=True,
                timeout=DEADLINE,
                start_new_session=True,
            )
            self.assertEqual(console.returncode, 0, console.stderr)
            self.assertEqual(self.board_status()["relay_bits"][3], 1)

    def test_the_end_of_a_with_block_gives_the_board_back(self) -> None:
        with tovrik.Board(simulated=True) as board:
            board.relay_set(4)
        self.assertTrue(board.closed)
        self.assertEqual(self.board_status()["users"], [])

    def test_an_exception_in_the_with_block_gives_the_board_back(self) -> None:
        with self.assertRaises(ZeroDivisionError):
            with tovrik.Board(simulated=True) as board:
                with board.control():
                    board.relay_set(2)
                    1 / 0
        self.assertTrue(board.closed)
        self.assertEqual(self.board_status()["users"], [])
        with tovrik.Board(simulated=True) as again:
            with again.control():
                pass

    @staticmethod
    def process_name() -> str:
        with open(f"/proc/{os.getpid()}/comm", encoding="ascii", errors="replace") as comm:
            return comm.read().strip()


if __name__ == "__main__":
    unittest.main()
