/*
 * Turns the simulator's results into what a command needs: a status becomes a bool with its
 * message reported, or a string that is empty when all is well, and numbers become display text.
 */
#include "commands/support.h"

#include <cstdio>

#include "board_units.h"

#include "commands/commands.h"
#include "tools/common/tool_text.h"

namespace tovrik_sim
{

// Opens the board named by TOVRIK_SIM_STATE (or the default), or says why not.
bool open_board(sim::SimBoard &board, sim::OpenMode mode)
{
    const sim::SimStatus status = board.open(sim::state_path_from_env(), mode);
    if (status.ok()) {
        return true;
    }
    report(status.message);
    return false;
}

std::function<std::string()> state_file_check(const sim::SimBoard &board)
{
    // Holds a reference to the board, so the board must outlive the returned function.
    return [&board] {
        const sim::SimStatus whole = board.check();
        return whole.ok() ? std::string() : whole.message;
    };
}

void print(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
}

std::string volts_text(std::uint16_t word)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f V", count_volts(signed_count(word)));
    return text;
}

std::string first_to_last(int count)
{
    // A count of 8 gives "0..7".
    return "0.." + std::to_string(count - 1);
}

} // namespace tovrik_sim
