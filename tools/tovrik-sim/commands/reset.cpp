/*
 * Puts the simulated board back to its power-on state and registers the command for it. The order
 * is fixed: a leftover file that cannot serve as a board is removed, the board is opened or
 * created, its users are looked up, and only then is it reset. A failure or refusal on the way is
 * reported and ends in EXIT_STATE_FILE.
 */
#include "commands/commands.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "board_units.h"
#include "commands/support.h"
#include "os/output_check.h"
#include "sim/sim_control.h"
#include "sim/state_file.h"
#include "sim/state_file_repair.h"
#include "status_format.h"
#include "tools/common/tool_text.h"
#include "trace_listing.h"
#include "value_parse.h"
#include "watch_view.h"

namespace tovrik_sim
{

namespace
{

int run_reset(bool force)
{
    // A file a cut left behind is no board: a fresh one takes its place.
    const std::string path = sim::state_path_from_env();
    bool removed = false;
    off_t cut_size = 0;
    std::uint32_t old_version = 0;
    char message[STATE_FILE_MESSAGE_SIZE];
    // Has to come before open_board, which can then create a new file at the path. A nonzero
    // return leaves the reason in message.
    if (state_file_remove_cut(path.c_str(), &removed, &cut_size, &old_version, message,
                              sizeof message) != 0) {
        report(message);
        return EXIT_STATE_FILE;
    }
    // old_version picks the message: while it is still 0, its starting value, the size in cut_size
    // is told instead.
    if (removed && old_version != 0) {
        std::printf("state file %s was of layout version %u: made anew\n",
                    tools_common::escaped_path(path).c_str(), static_cast<unsigned>(old_version));
    } else if (removed) {
        std::printf("state file %s was cut to %lld bytes: made anew\n",
                    tools_common::escaped_path(path).c_str(), static_cast<long long>(cut_size));
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    // Refused under running programs, whose relays would go off under them;
    // the reset itself runs between two of their operations.
    const std::vector<tools_common::UserShown> users = users_shown(board.snapshot());
    if (!users.empty() && !force) {
        report("cannot reset: the simulated board is used by " + tools_common::users_text(users) +
               " (state file " + board.path() +
               "); end them first, or reset --force to power the board up under them");
        return EXIT_STATE_FILE;
    }
    if (force) {
        // A holder stopped inside an operation is not waited for.
        const BoardHolder kept = board.reset_forced();
        // Any state but free means the reset went ahead without the lock, so the holder is named;
        // the command still returns EXIT_OK.
        if (kept.state != BoardHolderState::free) {
            report("reset without the board's lock, which " + lock_text(kept) + " holds");
        }
    } else {
        board.reset();
    }
    std::printf("board and BIOS data area reset to their power-on state\n");
    return EXIT_OK;
}

} // namespace

Command add_reset(CLI::App &tool)
{
    // The flag is filled when the command line is parsed, after this function has returned, so the
    // bool lives on the heap and the lambda's copy of the pointer keeps it alive.
    auto force = std::make_shared<bool>(false);
    CLI::App *line = tool.add_subcommand(
        "reset", "a fresh board and BIOS data area, as after power-on (creates\n"
                 "the state file when missing); refused while programs use\n"
                 "the board, naming them");
    line->add_flag("--force", *force,
                   "reset even while programs use the board (their relays and\n"
                   "the relay shadow go to 0 under them)");
    return {line, [force] { return run_reset(*force); }};
}

} // namespace tovrik_sim
