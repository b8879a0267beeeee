// info: what the board is and who has it.
#include <cstdio>
#include <memory>

#include <tovrik.h>

#include "board/board_facts.h"
#include "tools/tovrik-io/board_session.h"
#include "tools/tovrik-io/commands/commands.h"
#include "tools/tovrik-io/platform_info.h"
#include "tools/tovrik-io/sample_format.h"
#include "tools/tovrik-io/tool_output.h"

namespace tovrik_io
{
namespace
{

struct InfoArgs {
    bool json = false;
};

std::string driver_version()
{
    const unsigned version = io_version(0);
    return std::to_string(version / 10) + "." + std::to_string(version % 10);
}

std::string port_range()
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%03X-0x%03X", IO_BASE, IO_LAST_PORT);
    return text;
}

// "process 1234 (tovrik-test-sim)" from a refusal that names the holder
// ("... held by process 1234 (tovrik-test-sim); ..."), else empty.
std::string holder_in(const std::string &refusal)
{
    const std::string marker = "held by process ";
    const std::size_t at = refusal.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t end = at + marker.size();
    while (end < refusal.size() && refusal[end] >= '0' && refusal[end] <= '9') {
        ++end;
    }
    if (end == at + marker.size()) {
        return {};
    }
    if (refusal.compare(end, 2, " (") == 0) {
        const std::size_t close = refusal.find(')', end);
        if (close != std::string::npos) {
            end = close + 1;
        }
    }
    return refusal.substr(at + 8, end - at - 8); // from "process"
}

int run_info(const InfoArgs &args)
{
    BoardSession board;
    const bool open = board.try_open(BoardSetup::none);
    const std::uint32_t relays = open ? tovrik_relays() : 0;
    const std::string holder = open ? "" : holder_in(board.refusal());
    const PlatformInfo platform = platform_info();

    std::string text;
    if (args.json) {
        text = "{\"driver\":" + json_string(driver_version()) +
               ",\"platform\":" + json_string(platform.name) +
               ",\"where\":" + json_string(platform.where) +
               ",\"ports\":" + json_string(port_range()) + ",\"holder\":" +
               (open ? "null" : json_string(holder.empty() ? board.refusal() : holder)) +
               ",\"relays\":" + (open ? std::to_string(relays) : "null") +
               ",\"relays_on\":" + (open ? set_bits_json(relays, RELAY_COUNT) : "null") + "}\n";
    } else {
        const std::string on = set_bits(relays, RELAY_COUNT);
        text = "driver    " + driver_version() + "\n" + "platform  " + platform.name + ", " +
               platform.where + "\n" + "ports     " + port_range() + "\n" + "holder    " +
               (open             ? "none"
                : holder.empty() ? "unknown"
                                 : holder) +
               "\n" + "relays    " + (open ? (on.empty() ? "none" : on) : "unknown") + "\n";
    }
    const int printed = print(text);
    if (!open) {
        report(board.refusal());
        return EXIT_FAILED;
    }
    return printed;
}

} // namespace

Command add_info(CLI::App &tool)
{
    auto args = std::make_shared<InfoArgs>();
    CLI::App *line = tool.add_subcommand(
        "info", "driver version, platform, port range, who holds the board\nand the relays on");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_info(*args); }};
}

} // namespace tovrik_io
