// Sets and reads the simulated board for the packaging tests, through the
// control library (never through the driver under test).
//   sim_probe input N 0|1    sets digital input N
//   sim_probe relays         prints the latched relays as 0x%05x
#include "sim/sim_control.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    sim::SimBoard board;
    const sim::SimStatus opened = board.open(sim::state_path_from_env(), sim::OpenMode::create);
    if (!opened.ok()) {
        std::fprintf(stderr, "%s\n", opened.message.c_str());
        return 1;
    }
    if (command == "input" && argc == 4) {
        const sim::SimStatus set =
            board.set_input(static_cast<unsigned>(std::atoi(argv[2])), std::string(argv[3]) == "1");
        if (!set.ok()) {
            std::fprintf(stderr, "%s\n", set.message.c_str());
            return 2;
        }
        return 0;
    }
    if (command == "relays" && argc == 2) {
        std::printf("0x%05x\n", static_cast<unsigned>(board.snapshot().relay_outputs));
        return 0;
    }
    std::fprintf(stderr, "usage: sim_probe input N 0|1 | sim_probe relays\n");
    return 2;
}
