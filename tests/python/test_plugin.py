"""The pytest plugin, run as a bench engineer runs it: pytest's own pytester
runs small bench test files in a pytest of their own, on a simulated board
of each test's own, with the real tovrik-sim panel reading what the board
latched.  Run with `python3 -m pytest -p pytester` (ctest does)."""

from __future__ import annotations

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = SOURCE / "examples" / "pytest"
DEADLINE = 30.0

# One test that uses the board, one that does not.
TWO_TESTS = """
def test_on_the_board(board):
    assert board.simulated

def test_without_the_board():
    pass
"""

# Two tests that use the board, one that does not.
THREE_TESTS = TWO_TESTS + """
def test_on_the_board_too(board):
    pass
"""


def panel(*words: str) -> str:
    tool = os.environ.get("TOVRIK_SIM_TOOL", "")
    if not tool:
        pytest.skip("TOVRIK_SIM_TOOL names no panel (run the tests through ctest)")
    done = subprocess.run([tool, *words], capture_output=True, text=True, timeout=DEADLINE)
    assert done.returncode == 0, done.stderr
    return done.stdout


def status() -> dict:
    return json.loads(panel("status", "--json"))


@pytest.fixture
def bench(pytester: pytest.Pytester, monkeypatch: pytest.MonkeyPatch) -> pytest.Pytester:
    """A folder with the plugin named in its conftest, on a fresh simulated
    board of its own, and no board chosen by the environment."""
    monkeypatch.setenv("TOVRIK_SIM_STATE", str(pytester.path / "board.state"))
    monkeypatch.delenv("TOVRIK_BOARD", raising=False)
    shutil.copy(EXAMPLE / "conftest.py", pytester.path / "conftest.py")
    panel("reset")
    return pytester


def own_lines(result: pytest.RunResult) -> str:
    """What pytest printed, less the lines that name the folder and the
    plugins installed."""
    return "\n".join(line for line in result.outlines + result.errlines
                     if not line.startswith(("rootdir:", "plugins:")))


def lines_starting(result: pytest.RunResult, prefix: str) -> list[str]:
    return [line for line in result.outlines if line.startswith(prefix)]


def test_the_readme_bench_test_runs_on_the_simulated_board_skipping_the_real_one(
    bench: pytest.Pytester,
) -> None:
    shutil.copy(EXAMPLE / "test_bench.py", bench.path / "test_bench.py")
    result = bench.runpytest_subprocess("--tovrik-board=simulated", "-rs")
    result.assert_outcomes(passed=1, skipped=1)
    header = lines_starting(result, "tovrik board: ")
    assert header and header[0].startswith("tovrik board: simulated (")
    result.stdout.fnmatch_lines(
        ["SKIPPED * needs the real board; this run is on the simulated board (--tovrik-board)"]
    )
    assert status()["relays"] == 0


def test_the_readme_bench_test_runs_on_the_real_board_build_under_the_port_trap(
    bench: pytest.Pytester,
) -> None:
    """The real board's library, its port instructions carried out on the
    simulated board by `tovrik-sim run`, with the unit's ready line and
    temperature standing on the simulated board as a unit would hold them."""
    library = pathlib.Path(os.environ.get("TOVRIK_LIBRARY_PATH", "")) / "libtovrik.so.1"
    if not library.exists():
        pytest.skip("this build has no real board's library")
    shutil.copy(EXAMPLE / "test_bench.py", bench.path / "test_bench.py")
    panel("input", "3", "1")
    panel("temp", "25")
    command = [os.environ["TOVRIK_SIM_TOOL"], "run", "--", sys.executable, "-m", "pytest",
               "-p", "no:cacheprovider", "-rs", "--tovrik-board=real", str(bench.path)]
    done = subprocess.run(command, cwd=bench.path, capture_output=True, text=True,
                          timeout=DEADLINE * 2)
    output = done.stdout + done.stderr
    assert done.returncode == 0, output
    assert re.search(r"\b1 passed, 1 skipped\b", output), output
    assert "needs the simulated board; this run is on the real board" in output, output
    assert status()["relays"] == 0


@pytest.mark.parametrize(
    "arguments, variable, ini, header",
    [
        (["--tovrik-board=simulated"], "real", "real", "chosen by --tovrik-board"),
        ([], "simulated", "real", "chosen by TOVRIK_BOARD"),
        ([], None, "simulated", "chosen by the ini option tovrik_board"),
    ],
)
def test_the_option_then_the_variable_then_the_ini_choose_the_board(
    bench: pytest.Pytester,
    monkeypatch: pytest.MonkeyPatch,
    arguments: list[str],
    variable: str | None,
    ini: str | None,
    header: str,
) -> None:
    if variable:
        monkeypatch.setenv("TOVRIK_BOARD", variable)
    if ini:
        bench.makeini(f"[pytest]\ntovrik_board = {ini}\n")
    bench.makepyfile(TWO_TESTS)
    result = bench.runpytest_subprocess(*arguments)
    result.assert_outcomes(passed=2)
    assert header in lines_starting(result, "tovrik board: simulated")[0]


def test_without_a_board_chosen_each_test_on_it_fails_with_one_line(
    bench: pytest.Pytester,
) -> None:
    bench.makepyfile(THREE_TESTS)
    result = bench.runpytest_subprocess()
    result.assert_outcomes(passed=1, errors=2)
    line = "BoardChoiceError: no Tovrik board chosen: choose one with"
    assert len(lines_starting(result, line)) == 2, result.stdout.str()
    assert "--tovrik-board=simulated|real" in lines_starting(result, line)[0]
    assert "Traceback" not in result.stdout.str()
    assert not lines_starting(result, "tovrik board: ")


def test_a_run_that_uses_no_board_shows_nothing_of_the_plugin(bench: pytest.Pytester) -> None:
    bench.makepyfile("def test_nothing_of_the_board():\n    pass\n")
    result = bench.runpytest_subprocess("-v")
    result.assert_outcomes(passed=1)
    assert "tovrik" not in own_lines(result).lower()


@pytest.mark.parametrize(
    "arguments, variable, ini, line",
    [
        ([], "sideways", None, "ERROR: TOVRIK_BOARD is 'sideways', not simulated or real; choose"),
        ([], None, "bench", "ERROR: the ini option tovrik_board is 'bench', not simulated or real;"),
        (["--tovrik-board=sim"], "real", None, "ERROR: --tovrik-board is 'sim', not simulated or real;"),
    ],
)
def test_a_bad_board_choice_is_one_usage_error_before_collecting(
    bench: pytest.Pytester,
    monkeypatch: pytest.MonkeyPatch,
    arguments: list[str],
    variable: str | None,
    ini: str | None,
    line: str,
) -> None:
    if variable:
        monkeypatch.setenv("TOVRIK_BOARD", variable)
    if ini:
        bench.makeini(f"[pytest]\ntovrik_board = {ini}\n")
    bench.makepyfile(THREE_TESTS)
    result = bench.runpytest_subprocess(*arguments)
    assert result.ret == pytest.ExitCode.USAGE_ERROR
    errors = [text for text in result.errlines if "error" in text.lower()]
    assert len(errors) == 1, result.errlines
    result.stderr.fnmatch_lines([line + "*"])
    assert "collected" not in result.stdout.str()


def test_the_markers_are_listed_and_skip_on_the_other_board_with_a_reason(
    bench: pytest.Pytester,
) -> None:
    listed = bench.runpytest_subprocess("--markers")
    listed.stdout.fnmatch_lines(
        ["@pytest.mark.tovrik_simulated: the test needs the simulated board*",
         "@pytest.mark.tovrik_real: the test needs a real board*"]
    )
    bench.makepyfile(
        """
        import pytest

        @pytest.mark.tovrik_real
        def test_on_a_real_bench_only(board):
            pass

        @pytest.mark.tovrik_simulated
        def test_on_the_simulated_board_only():
            pass
        """
    )
    result = bench.runpytest_subprocess("--tovrik-board=simulated", "--strict-markers", "-rs")
    result.assert_outcomes(passed=1, skipped=1)
    result.stdout.fnmatch_lines(["SKIPPED * needs the real board; this run is on the simulated*"])


def test_the_installed_entry_point_is_named_tovrik_and_no_tovrik_turns_it_off(
    bench: pytest.Pytester, monkeypatch: pytest.MonkeyPatch
) -> None:
    """The package's dist-info entry point, in a folder on the path, as an
    installed package has it (no conftest naming the plugin)."""
    site = bench.path / "site"
    info = site / "tovrik-0.dist-info"
    info.mkdir(parents=True)
    (info / "METADATA").write_text("Metadata-Version: 2.1\nName: tovrik\nVersion: 0\n")
    shutil.copy(SOURCE / "python" / "dist-info" / "entry_points.txt", info)
    monkeypatch.setenv("PYTHONPATH", f"{site}{os.pathsep}{os.environ.get('PYTHONPATH', '')}")
    (bench.path / "conftest.py").unlink()
    bench.makepyfile(test_two=TWO_TESTS)
    on = bench.runpytest_subprocess("--tovrik-board=simulated")
    on.assert_outcomes(passed=2)
    assert lines_starting(on, "tovrik board: simulated")
    with_conftest = bench.path / "with_conftest"
    with_conftest.mkdir()
    shutil.copy(EXAMPLE / "conftest.py", with_conftest / "conftest.py")
    shutil.copy(bench.path / "test_two.py", with_conftest / "test_two_again.py")
    bench.runpytest_subprocess("--tovrik-board=simulated", str(with_conftest)).assert_outcomes(
        passed=2
    )
    off = bench.runpytest_subprocess("-p", "no:tovrik", "--tovrik-board=simulated")
    assert off.ret == pytest.ExitCode.USAGE_ERROR
    off.stderr.fnmatch_lines(["*unrecognized arguments: --tovrik-board=simulated*"])
    off = bench.runpytest_subprocess("-p", "no:tovrik", "test_two.py::test_without_the_board")
    off.assert_outcomes(passed=1)
    assert "tovrik" not in own_lines(off)


def test_a_failing_test_leaves_every_relay_off(bench: pytest.Pytester) -> None:
    bench.makepyfile(
        """
        def test_fails_with_relays_on(board):
            board.relay_set(3)
            board.relay_set(7)
            with board.relay(12):
                assert board.input(0) == 1, "the unit never answered"

        def test_the_next_test_starts_with_every_relay_off(board, sim):
            assert board.relays() == set()
            assert sim.latched_relays() == frozenset()
            board.relay_set(9)  # left on: the fixture switches it off
        """
    )
    result = bench.runpytest_subprocess("--tovrik-board=simulated")
    result.assert_outcomes(passed=1, failed=1)
    board = status()
    assert board["relays"] == 0, board
    assert board["bda"]["relay_shadow_lo"] == 0 and board["bda"]["relay_shadow_hi"] == 0


def test_the_first_test_after_a_killed_session_says_which_relays_it_found_on(
    bench: pytest.Pytester,
) -> None:
    bench.makepyfile(
        test_killed="""
        import os, signal

        def test_killed_with_relays_on(board):
            board.relay_set(4)
            board.relay_set(11)
            os.kill(os.getpid(), signal.SIGKILL)
        """
    )
    killed = bench.runpytest_subprocess("--tovrik-board=simulated", "test_killed.py")
    assert killed.ret != 0
    assert status()["relays"] == (1 << 4) | (1 << 11), "a killed session leaves its relays on"
    os.remove(bench.path / "test_killed.py")
    bench.makepyfile(test_next=THREE_TESTS)
    result = bench.runpytest_subprocess("--tovrik-board=simulated", "-W", "always")
    result.assert_outcomes(passed=3, warnings=1)
    told = [line for line in result.outlines if "were on when this session began" in line]
    assert len(told) == 1, result.outlines
    assert "RelaysLeftOn: relays 4 11 were on when this session began" in told[0]
    assert "test_next.py::test_on_the_board" in "\n".join(result.outlines)
    assert status()["relays"] == 0
    # A session that finds every relay off says nothing.
    bench.runpytest_subprocess("--tovrik-board=simulated").assert_outcomes(passed=3)


def test_the_first_test_starts_with_every_relay_off(bench: pytest.Pytester) -> None:
    # Relays a shell left on before the session began.
    left_on = (
        "import tovrik\n"
        "with tovrik.Board(simulated=True) as board:\n"
        "    board.relay_set(4)\n"
        "    board.relay_set(17)\n"
    )
    done = subprocess.run([sys.executable, "-c", left_on], capture_output=True, text=True,
                          timeout=DEADLINE)
    assert done.returncode == 0, done.stderr
    assert status()["relays"] == (1 << 4) | (1 << 17)
    bench.makepyfile(
        """
        def test_the_first_test(board):
            assert board.relays() == set()
        """
    )
    result = bench.runpytest_subprocess("--tovrik-board=simulated")
    result.assert_outcomes(passed=1)


def test_the_sim_fixture_plays_the_bench_and_starts_at_rest(bench: pytest.Pytester) -> None:
    panel("input", "4", "1")
    panel("fault", "adc-stuck")
    bench.makepyfile(
        """
        def test_world_at_rest_then_played(board, sim):
            assert board.inputs() == 0 and board.count(2) == 0
            sim.set_inputs(0x80000001)
            sim.set_volts(2, 2.5)
            assert board.inputs() == 0x80000001 and board.volts(2) == 2.501
            assert board.wait_input(31, 0, timeout=0) is False
        """
    )
    bench.runpytest_subprocess("--tovrik-board=simulated").assert_outcomes(passed=1)


def test_a_refused_board_is_one_readable_line_per_test(
    bench: pytest.Pytester, monkeypatch: pytest.MonkeyPatch
) -> None:
    """A state file the simulated board refuses (not a board's: the wrong
    size), in place of a traceback page."""
    state = bench.path / "not-a-board.state"
    state.write_bytes(b"\0" * 100)
    monkeypatch.setenv("TOVRIK_SIM_STATE", str(state))
    bench.makepyfile(THREE_TESTS)
    result = bench.runpytest_subprocess("--tovrik-board=simulated")
    result.assert_outcomes(passed=1, errors=2)
    refusals = lines_starting(result, "BoardError: simulated board state file ")
    assert len(refusals) == 2, result.stdout.str()
    assert str(state) in refusals[0]
    assert "Traceback" not in result.stdout.str()


def test_the_real_board_as_an_ordinary_user_is_refused_in_one_line_per_test() -> None:
    """Run as nobody through setpriv when the tests run as root: the real
    board's library must refuse without the ports (and root must never try
    them here)."""
    command = [sys.executable, "-m", "pytest", "-p", "no:cacheprovider"]
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            pytest.skip("no setpriv to run the real board's refusal as an ordinary user")
        command = [setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", *command]
    folder = pathlib.Path(tempfile.mkdtemp(prefix="tovrik-real-"))
    try:
        output = _run_real(command, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if "libtovrik.so.1: cannot open" in output or "there is no" in output:
        pytest.skip("this build has no real board's library")
    refusals = [line for line in output.splitlines() if re.match(r"BoardError: \S", line)]
    assert len(refusals) == 2, output
    assert "Traceback" not in output
    assert re.search(r"1 passed, 2 errors", output), output


def _run_real(command: list[str], folder: pathlib.Path) -> str:
    """The bench tests run in folder (readable by the ordinary user) with
    TOVRIK_BOARD=real; pytest's output."""
    folder.chmod(0o755)
    shutil.copy(EXAMPLE / "conftest.py", folder / "conftest.py")
    (folder / "test_real.py").write_text(THREE_TESTS)
    environment = {
        key: value
        for key, value in os.environ.items()
        if not key.startswith(("TOVRIK_SIM", "XDG_"))
    }
    environment.update(TOVRIK_BOARD="real", PYTHONDONTWRITEBYTECODE="1", HOME=str(folder))
    done = subprocess.run(
        command, cwd=folder, env=environment, capture_output=True, text=True, timeout=DEADLINE
    )
    return done.stdout + done.stderr


# A session that holds the bench: relay 4 on under a control block of its
# own inside the fixture's, then it says so and waits to be let go.
HOLDER = """
import os, pathlib, time

def test_holds_the_bench(board):
    with board.control():
        board.relay_set(4)
    pathlib.Path(os.environ["HOLDING"]).write_text(str(os.getpid()))
    release = pathlib.Path(os.environ["RELEASE"])
    deadline = time.monotonic() + 20
    while not release.exists() and time.monotonic() < deadline:
        time.sleep(0.01)
    assert board.relays() == {4}, "another session switched the relays"
"""

# The same session with a test after it that takes no board: between the
# two, only session-long control keeps the bench held.
HOLDER_THEN_IDLE = """
import os, pathlib, time

def test_switches(board):
    board.relay_set(4)

def test_idle_without_the_board():
    pathlib.Path(os.environ["HOLDING"]).write_text(str(os.getpid()))
    release = pathlib.Path(os.environ["RELEASE"])
    deadline = time.monotonic() + 20
    while not release.exists() and time.monotonic() < deadline:
        time.sleep(0.01)
"""


class Holder:
    """A second pytest session run from its own folder on the same board."""

    def __init__(self, folder: pathlib.Path, tests: str, *options: str) -> None:
        folder.mkdir()
        shutil.copy(EXAMPLE / "conftest.py", folder / "conftest.py")
        (folder / "test_holder.py").write_text(tests)
        self.holding = folder / "holding"
        self.release = folder / "release"
        environment = dict(os.environ, HOLDING=str(self.holding), RELEASE=str(self.release))
        self.process = subprocess.Popen(
            [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "--tovrik-board=simulated",
             *options, str(folder)],
            cwd=folder, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True,
        )

    def wait_holding(self) -> int:
        deadline = time.monotonic() + DEADLINE
        while not self.holding.exists() or not self.holding.read_text():
            assert self.process.poll() is None, self.process.communicate()[0]
            assert time.monotonic() < deadline, "the holding session never started its test"
            time.sleep(0.01)
        return int(self.holding.read_text())

    def finish(self) -> str:
        self.release.touch()
        output = self.process.communicate(timeout=DEADLINE)[0]
        assert self.process.returncode == 0, output
        return output


@pytest.mark.parametrize("held", ["test", "session"])
def test_a_second_session_fails_at_once_naming_the_holder(
    bench: pytest.Pytester, held: str
) -> None:
    holder = Holder(bench.path / "holder_session", HOLDER, "-o", f"tovrik_control={held}")
    try:
        pid = holder.wait_holding()
        tests = bench.makepyfile(THREE_TESTS)
        started = time.monotonic()
        result = bench.runpytest_subprocess("--tovrik-board=simulated", str(tests))
        took = time.monotonic() - started
    finally:
        output = holder.finish()
    result.assert_outcomes(passed=1, errors=2)
    refusals = lines_starting(result, f"BoardError: relay control is held by process {pid} (")
    assert len(refusals) == 2, result.stdout.str()
    assert took < 15, "the second session waited instead of failing at once"
    assert "1 passed" in output


def test_session_long_control_holds_the_bench_between_tests(bench: pytest.Pytester) -> None:
    outcomes = {}
    for held in ("test", "session"):
        folder = bench.path / f"holder_{held}"
        holder = Holder(folder, HOLDER_THEN_IDLE, "-o", f"tovrik_control={held}")
        try:
            pid = holder.wait_holding()
            result = bench.runpytest_subprocess(
                "--tovrik-board=simulated", "-o", "tovrik_control=test", str(_two_tests(bench))
            )
        finally:
            holder.finish()
        outcomes[held] = result.parseoutcomes()
        if held == "session":
            assert lines_starting(result, f"BoardError: relay control is held by process {pid} ")
    assert outcomes == {"test": {"passed": 2}, "session": {"passed": 1, "errors": 1}}


def _two_tests(bench: pytest.Pytester) -> pathlib.Path:
    path = bench.path / "test_two.py"
    path.write_text(TWO_TESTS)
    return path


def test_a_second_session_told_to_wait_runs_once_the_first_ends(bench: pytest.Pytester) -> None:
    holder = Holder(bench.path / "holder_session", HOLDER)
    try:
        holder.wait_holding()
        waiter = Holder(bench.path / "waiting_session", TWO_TESTS, "--tovrik-control-wait=20")
        time.sleep(0.5)
        assert waiter.process.poll() is None, "the waiting session did not wait"
    finally:
        holder.finish()
    output = waiter.process.communicate(timeout=DEADLINE)[0]
    assert waiter.process.returncode == 0, output
    assert "2 passed" in output


@pytest.mark.parametrize(
    "option, line",
    [
        ("tovrik_control=forever", "ERROR: the ini option tovrik_control is 'forever', not test or session"),
        ("tovrik_control_wait=soon", "ERROR: the ini option tovrik_control_wait is 'soon', not a number*"),
    ],
)
def test_a_bad_control_option_is_one_usage_error(
    bench: pytest.Pytester, option: str, line: str
) -> None:
    bench.makepyfile(TWO_TESTS)
    result = bench.runpytest_subprocess("--tovrik-board=simulated", "-o", option)
    assert result.ret == pytest.ExitCode.USAGE_ERROR
    result.stderr.fnmatch_lines([line])


MEASURED_BENCH = """
[relays]
uut_power = 5

[inputs]
uut_ready = 3

[channels]
vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }
case_temp = { channel = 10, max = "60 degC" }
"""

MEASURED_TESTS = """
import pytest

def test_within(sim, measure):
    sim.set_volts(4, 2.5)
    sim.set_celsius(25)
    sim.set_input(3, 1)
    measure("vsupply")
    measure("case_temp")
    measure("uut_ready", low=1)
    assert measure(2, low=-0.1, high=0.1).value == 0.0

def test_supply_low(sim, measure):
    sim.set_volts(4, 2.1)
    measure("vsupply")
    raise AssertionError("a failed measurement ends the test")

def test_given_limits_in_place_of_the_file(sim, measure):
    sim.set_volts(4, 2.5)
    measure("vsupply", high=2.45)

def test_no_temperature(sim, measure):
    sim.set_count(10, 0)
    measure("case_temp")

@pytest.mark.tovrik_real
def test_skipped(board):
    pass
"""


def test_measurements_fail_in_one_line_and_are_kept_in_junit_and_the_record(
    bench: pytest.Pytester, monkeypatch: pytest.MonkeyPatch
) -> None:
    import hashlib
    import xml.etree.ElementTree as ElementTree

    (bench.path / "bench.toml").write_text(MEASURED_BENCH)
    digest = hashlib.sha256(MEASURED_BENCH.encode()).hexdigest()
    tests = bench.makepyfile(test_measured=MEASURED_TESTS)
    result = bench.runpytest_subprocess(
        "--tovrik-board=simulated", "--junitxml=junit.xml", "--tovrik-record=record.json",
        "--tovrik-dut=SN-0042", "--tovrik-station=bench-3", str(tests),
    )
    result.assert_outcomes(passed=1, failed=3, skipped=1)
    lines = {
        "test_supply_low": "MeasurementFailure: vsupply (channel 4): 2.100 V, limits 2.400 V..2.600 V: FAIL",
        "test_given_limits_in_place_of_the_file":
            "MeasurementFailure: vsupply (channel 4): 2.501 V, limits max 2.450 V: FAIL",
        "test_no_temperature":
            "MeasurementFailure: case_temp (channel 10): no temperature, limits max 60.00 degC: FAIL",
    }
    for line in lines.values():
        assert lines_starting(result, line) == [line], result.stdout.str()
    assert "a failed measurement ends the test" not in result.stdout.str()

    suite = ElementTree.parse(bench.path / "junit.xml").getroot().find("testsuite")
    facts = {p.get("name"): p.get("value") for p in suite.find("properties")}
    assert facts["tovrik.board"] == "simulated"
    assert facts["tovrik.bench_file"] == str(bench.path / "bench.toml")
    assert facts["tovrik.bench_sha256"] == digest
    assert facts["tovrik.library_version"] == os.environ["TOVRIK_PROJECT_VERSION"]
    assert facts["tovrik.dut_id"] == "SN-0042" and facts["tovrik.station_id"] == "bench-3"
    cases = {case.get("name"): case for case in suite.iter("testcase")}
    within = [(p.get("name"), p.get("value")) for p in cases["test_within"].find("properties")]
    assert within[:10] == [
        ("measurement.vsupply.value", "2.501"), ("measurement.vsupply.unit", "V"),
        ("measurement.vsupply.low", "2.4"), ("measurement.vsupply.high", "2.6"),
        ("measurement.vsupply.outcome", "PASS"),
        ("measurement.case_temp.value", "25"), ("measurement.case_temp.unit", "degC"),
        ("measurement.case_temp.low", ""), ("measurement.case_temp.high", "60"),
        ("measurement.case_temp.outcome", "PASS"),
    ]
    assert ("measurement.uut_ready.value", "1") in within
    assert ("measurement.channel 2.outcome", "PASS") in within
    for name, line in lines.items():
        assert cases[name].find("failure").get("message") == line

    record = json.loads((bench.path / "record.json").read_text())
    assert (record["dut_id"], record["station_id"], record["outcome"]) == ("SN-0042", "bench-3", "FAIL")
    assert record["metadata"]["bench_sha256"] == digest
    assert record["metadata"]["board"] == "simulated"
    assert record["start_time_millis"] <= record["end_time_millis"]
    phases = {phase["name"].split("::")[1]: phase for phase in record["phases"]}
    assert {name: phase["outcome"] for name, phase in phases.items()} == {
        "test_within": "PASS", "test_supply_low": "FAIL",
        "test_given_limits_in_place_of_the_file": "FAIL", "test_no_temperature": "FAIL",
        "test_skipped": "SKIP",
    }
    assert phases["test_supply_low"]["message"] == lines["test_supply_low"]
    assert phases["test_supply_low"]["measurements"] == [{
        "name": "vsupply", "line": "channel 4", "measured_value": 2.1, "units": "V",
        "lower_limit": 2.4, "upper_limit": 2.6, "outcome": "FAIL",
        "time_millis": phases["test_supply_low"]["measurements"][0]["time_millis"],
    }]
    first = phases["test_within"]
    assert first["start_time_millis"] <= first["measurements"][0]["time_millis"] <= first["end_time_millis"]
    assert [m["name"] for m in first["measurements"]] == ["vsupply", "case_temp", "uut_ready", "channel 2"]
    assert first["measurements"][2]["measured_value"] == 1


def test_a_record_into_a_folder_that_is_not_there_is_a_usage_error(bench: pytest.Pytester) -> None:
    result = bench.runpytest_subprocess("--tovrik-board=simulated", "--tovrik-record=no/such/r.json")
    assert result.ret == pytest.ExitCode.USAGE_ERROR
    result.stderr.fnmatch_lines(["ERROR: --tovrik-record no/such/r.json: there is no folder *"])
