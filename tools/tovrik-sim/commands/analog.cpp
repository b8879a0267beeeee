#include "commands/commands.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "board_units.h"
#include "commands/support.h"
#include "os/output_check.h"
#include "sim/sim_control.h"
#include "sim/temperature_inverse.h"
#include "status_format.h"
#include "tools/common/tool_text.h"
#include "trace_listing.h"
#include "value_parse.h"
#include "watch_view.h"

namespace tovrik_sim
{

using sim::shown_celsius;

int command_analog(const std::string &channel, const std::string &value)
{
    const auto ch = parse_channel(channel);
    if (!parsed(ch)) {
        return EXIT_BAD_INPUT;
    }
    const auto word = parse_analog_value(value);
    if (!parsed(word)) {
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    if (const sim::SimStatus status = board.set_count(static_cast<unsigned>(*ch), *word);
        !status.ok()) {
        report(status.message);
        return EXIT_BAD_INPUT;
    }
    std::printf("channel %d set to count %d (%s)", *ch, signed_count(*word),
                volts_text(*word).c_str());
    if (*ch == THERMISTOR_CHANNEL) {
        std::printf(", which shows %.2f degC", shown_celsius(signed_count(*word)));
    }
    std::printf("\n");
    return EXIT_OK;
}

} // namespace tovrik_sim
