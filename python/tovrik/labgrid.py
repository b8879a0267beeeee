"""The Tovrik board in labgrid: a resource and drivers, loaded through the
environment file's `imports:` (labgrid 0.4, Debian 12's python3-labgrid):

    imports:
      - tovrik.labgrid
    targets:
      main:
        resources:
          TovrikBoard: {simulated: true, bench: bench.toml}
        drivers:
          - TovrikBoardDriver: {}
          - TovrikPowerDriver: {relay: uut_power, delay: 0.1}
          - TovrikRelayDriver: {name: lamp, relay: lamp}
          - TovrikInputDriver: {name: ready, input: uut_ready}
          - TovrikChannelDriver: {name: vsupply, channel: vsupply}

TovrikBoard names the board (simulated or real) and its bench file, found
beside the environment file.  TovrikBoardDriver opens it (one Board per
process, the others' supplier) and holds relay control while it is active,
so that another program's relay commands are refused meanwhile, as under
the pytest plugin's `board` fixture.  The others take a line by number or by
its name in the bench file: a relay as a DigitalOutputProtocol, a relay that
powers the unit as a PowerProtocol (on, off, cycle with a delay), an input
(get, wait for a level) and a channel with limits (read, measure, check).
"""

from __future__ import annotations

import time
from typing import Any

import attr
from labgrid.driver.common import Driver
from labgrid.driver.powerdriver import PowerResetMixin
from labgrid.factory import target_factory
from labgrid.protocol import DigitalOutputProtocol, PowerProtocol
from labgrid.resource.common import Resource
from labgrid.step import step

from ._board import Board
from ._measure import Measurement, MeasurementFailure

_optional_str = attr.validators.optional(attr.validators.instance_of(str))
_line = attr.validators.instance_of((int, str))
_optional_number = attr.validators.optional(attr.validators.instance_of((int, float)))


@target_factory.reg_resource
@attr.s(eq=False)
class TovrikBoard(Resource):
    """A Tovrik board on this PC: the simulated one (its state file is
    $TOVRIK_SIM_STATE's) or the real one, with its bench file (relative to
    the environment file; else $TOVRIK_BENCH, else ./bench.toml)."""

    simulated = attr.ib(default=False, validator=attr.validators.instance_of(bool))
    bench = attr.ib(default=None, validator=_optional_str)


@target_factory.reg_driver
@attr.s(eq=False)
class TovrikBoardDriver(Driver):
    """The open Board of a TovrikBoard, under relay control while active
    (control=False leaves it to others)."""

    bindings = {"resource": "TovrikBoard"}
    control = attr.ib(default=True, validator=attr.validators.instance_of(bool))

    def __attrs_post_init__(self) -> None:
        super().__attrs_post_init__()
        self.board: Board | None = None
        self._held: Any = None

    def on_activate(self) -> None:
        bench = self.resource.bench
        environment = getattr(self.target, "env", None)
        if bench is not None and environment is not None:
            bench = environment.config.resolve_path(bench)
        board = Board(simulated=self.resource.simulated, bench=bench)
        try:
            if self.control:
                self._held = board.control()
                self._held.__enter__()
        except BaseException:
            board.close()
            raise
        self.board = board

    def on_deactivate(self) -> None:
        board, held = self.board, self._held
        self.board, self._held = None, None
        try:
            if held is not None:
                held.__exit__(None, None, None)
        finally:
            if board is not None:
                board.close()


class _OnTheBoard(Driver):
    """A driver of one line, on the TovrikBoardDriver's Board."""

    bindings = {"tovrik": "TovrikBoardDriver"}

    @property
    def _board(self) -> Board:
        board = self.tovrik.board
        assert board is not None, "the TovrikBoardDriver is not active"
        return board


@target_factory.reg_driver
@attr.s(eq=False)
class TovrikRelayDriver(_OnTheBoard, DigitalOutputProtocol):
    """A relay as a digital output: set(True) switches it on (off with
    invert), get() reads it back from the relay shadow."""

    relay = attr.ib(validator=_line)
    invert = attr.ib(default=False, validator=attr.validators.instance_of(bool))

    @Driver.check_active
    @step(args=["status"])
    def set(self, status: bool) -> None:
        on = bool(status) != self.invert
        number = self._board.bench.line(self.relay, "relay")
        if on:
            self._board.relay_set(number)
        else:
            self._board.relay_clear(number)

    @Driver.check_active
    @step(result=True)
    def get(self) -> bool:
        number = self._board.bench.line(self.relay, "relay")
        return (number in self._board.relays()) != self.invert


@target_factory.reg_driver
@attr.s(eq=False)
class TovrikPowerDriver(_OnTheBoard, PowerResetMixin, PowerProtocol):
    """A relay that powers the unit under test: on, off, and cycle (off,
    delay seconds, on); reset() cycles it."""

    relay = attr.ib(validator=_line)
    delay = attr.ib(default=1.0, converter=float)

    @Driver.check_active
    @step()
    def on(self) -> None:
        self._board.relay_set(self.relay)

    @Driver.check_active
    @step()
    def off(self) -> None:
        self._board.relay_clear(self.relay)

    @Driver.check_active
    @step()
    def cycle(self) -> None:
        self.off()
        time.sleep(self.delay)
        self.on()

    @Driver.check_active
    @step(result=True)
    def get(self) -> bool:
        return self._board.bench.line(self.relay, "relay") in self._board.relays()


@target_factory.reg_driver
@attr.s(eq=False)
class TovrikInputDriver(_OnTheBoard):
    """A digital input: get() reads it, wait(level, timeout) waits for it."""

    input = attr.ib(validator=_line)

    @Driver.check_active
    @step(result=True)
    def get(self) -> bool:
        return self._board.input(self.input) == 1

    @Driver.check_active
    @step(args=["level", "timeout"], result=True)
    def wait(self, level: bool = True, timeout: float = 1.0) -> bool:
        """True as soon as the input reads level, False after timeout
        seconds without it."""
        return self._board.wait_input(self.input, int(bool(level)), timeout)


@target_factory.reg_driver
@attr.s(eq=False)
class TovrikChannelDriver(_OnTheBoard):
    """An analog channel with limits: low and high when given, else the
    bench file's; unit "degC" reads the thermistor's channel in degC."""

    channel = attr.ib(validator=_line)
    low = attr.ib(default=None, validator=_optional_number)
    high = attr.ib(default=None, validator=_optional_number)
    unit = attr.ib(default=None, validator=_optional_str)

    @Driver.check_active
    @step(result=True)
    def measure(self) -> Measurement:
        """One reading judged against the limits, never raising for it."""
        return self._board.measure(self.channel, low=self.low, high=self.high, unit=self.unit,
                                   kind="channel")

    @Driver.check_active
    def read(self) -> float | None:
        """The reading: volts as the console shows them, or degC."""
        return self.measure().value

    @Driver.check_active
    def check(self) -> Measurement:
        """The measurement; MeasurementFailure, one line with the value, the
        unit and the limits, when it is outside them."""
        measurement = self.measure()
        if not measurement.passed:
            raise MeasurementFailure(measurement)
        return measurement
