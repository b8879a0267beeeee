"""Relay 5 powers the unit: its ready line (input 3) rises, it sits cool."""

import pytest


@pytest.mark.tovrik_simulated
def test_unit_powers_up_ready_and_cool(board, sim):
    with board.relay(5):
        sim.set_input(3, 1)  # on the simulated board, sim plays the unit
        sim.set_celsius(25)
        assert board.wait_input(3, 1, timeout=0.5)
        assert 15.0 <= board.celsius() <= 40.0


@pytest.mark.tovrik_real
def test_the_unit_on_the_bench_powers_up_ready_and_cool(board):
    with board.relay(5):
        assert board.wait_input(3, 1, timeout=0.5)
        assert 15.0 <= board.celsius() <= 40.0
