"""The unit under test through labgrid's drivers: a power cycle brings its
ready line up and its supply within limits; the lamp relay switches."""

import time

from labgrid.protocol import DigitalOutputProtocol, PowerProtocol


def test_a_power_cycle_brings_the_unit_up(target):
    power = target.get_driver(PowerProtocol)
    ready = target.get_driver("TovrikInputDriver", name="ready")
    supply = target.get_driver("TovrikChannelDriver", name="vsupply")
    power.off()
    assert ready.wait(False, timeout=1.0)
    power.cycle()
    assert power.get()
    assert ready.wait(True, timeout=1.0)
    time.sleep(0.05)  # the supply's ramp
    supply.check()
    power.off()
    assert ready.wait(False, timeout=1.0)


def test_the_lamp_relay_switches(target):
    lamp = target.get_driver(DigitalOutputProtocol, name="lamp")
    lamp.set(True)
    assert lamp.get()
    lamp.set(False)
    assert not lamp.get()
