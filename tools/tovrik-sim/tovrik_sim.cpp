/*
 * Builds the command line from the command table, parses it, and runs the one command chosen, or
 * status when none is named. Bad input returns before any command's run() is called. The exit
 * status is that of the early return or of the command itself.
 */
#include "tovrik_sim.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "board/board_facts.h"
#include "commands/command_table.h"
#include "tools/common/command_line.h"

namespace tovrik_sim
{
namespace
{

constexpr const char *FOOTER =
    "The board is the state file named by TOVRIK_SIM_STATE, else the same per-user\n"
    "default that tovrik-test-sim uses; a missing one is made at power-on.\n"
    "Exit status: 0 done; 1 state file too short, of another version, owned by\n"
    "another user or not to be made, (reset) the board used by programs, (bench)\n"
    "another bench on the board, or the output could not be written; 2 bad input,\n"
    "a bench file refused among it (nothing changed).  The manual: man tovrik-sim.";

constexpr const char *COMMAND_FOOTER = "Exit status and more: man tovrik-sim";

// "tovrik-sim 1.2.0 (driver version 1.2)": the package, then the driver the
// simulated board stands behind.
std::string version_text()
{
    // The driver version is one number with the minor version in its last digit: 12 is shown as
    // 1.2, so a minor version above 9 cannot be expressed.
    return std::string("tovrik-sim ") + TOVRIK_PACKAGE_VERSION + " (driver version " +
           std::to_string(DRIVER_VERSION / 10) + "." + std::to_string(DRIVER_VERSION % 10) + ")";
}

} // namespace

int run_tool(int argc, char **argv)
{
    CLI::App app{"Control panel of the simulated Tovrik board: set its inputs, channels and\n"
                 "faults, and watch what the board shows and what the driver sends it.",
                 "tovrik-sim"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", version_text(), "the package and driver versions");
    // The chosen command and the default are both used through this vector until run() returns, so
    // it must outlive them and not be changed after this.
    const std::vector<Command> commands = tools_common::add_commands(app, command_table());
    tools_common::lay_out_help(app, FOOTER, COMMAND_FOOTER);

    // An unknown command name is caught before the parser sees the line, and ends the run as bad
    // input.
    if (!tools_common::known_command(app, tools_common::named_command(argc, argv))) {
        return EXIT_BAD_INPUT;
    }
    // A value here means the run is over, with that as its exit status.
    if (const auto ended = tools_common::parse_command_line(app, argc, argv)) {
        return *ended;
    }
    const Command *chosen = tools_common::chosen_command(commands);
    // The default is whatever stands first in the table, so the status command must keep that
    // place and the table must not be empty.
    const Command &status = commands.front(); // the default command
    // The tool's own --json is the status's: with another command it would
    // be lost.
    if (chosen != nullptr && chosen != &status && app.count("--json") > 0) {
        report("--json goes only with status (see tovrik-sim --help)");
        return EXIT_BAD_INPUT;
    }
    return (chosen != nullptr ? *chosen : status).run();
}

} // namespace tovrik_sim
