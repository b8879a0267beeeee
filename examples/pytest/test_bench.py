"""A bench test: relay 5 powers the unit, which raises its ready line on
input 3 and sits at room temperature (on the simulated board, sim plays the
unit's part)."""


def test_unit_powers_up_ready_and_cool(board, sim):
    with board.relay(5):
        sim.set_input(3, 1)  # the unit's answer on the bench
        sim.set_celsius(25)
        assert board.wait_input(3, 1, timeout=0.5)
        assert 15.0 <= board.celsius() <= 40.0
