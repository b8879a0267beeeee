// set, clear and relays: the relays, switched through the driver and read
// back from the shared relay shadow.
#include <memory>
#include <string>
#include <vector>

#include <tovrik.h>

#include "arguments.h"
#include "board_session.h"
#include "commands/commands.h"
#include "sample_format.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/json_value.h"

namespace tovrik_io
{
namespace
{

struct SwitchArgs {
    std::vector<std::string> relays;
};

// Every word is checked before the board is opened; then the relays named
// change together, in one transfer of the whole shadow.
int run_switch(const SwitchArgs &args, bool on)
{
    if (args.relays.empty()) {
        return bad_input(std::string(on ? "set" : "clear") +
                         " needs the relays to switch: numbers 0..19, ranges (0-7), lists "
                         "(3,5,9) or all");
    }
    const auto relays = parse_lines(args.relays, "relay", RELAY_COUNT - 1);
    if (!relays) {
        return bad_input(relays.error);
    }
    BoardSession board;
    if (!board.open(BoardSetup::none)) {
        return EXIT_FAILED;
    }
    // Under another program's relay control the driver switches nothing:
    // say so, and by whom, rather than report a switch that did not happen.
    if (!board.relays_free()) {
        return EXIT_FAILED;
    }
    const std::uint32_t named = line_bits(*relays);
    tovrik_set_relays(named, on ? named : 0);
    if (!board.relays_free()) {
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

Command add_switch(CLI::App &tool, const char *name, const char *summary, bool on)
{
    auto args = std::make_shared<SwitchArgs>();
    CLI::App *line = tool.add_subcommand(name, summary);
    line->add_option("RELAYS", args->relays,
                     "relay numbers 0..19 or names, ranges 0-7, lists 3,5,9, all")
        ->type_name("");
    return {line, [args, on] { return run_switch(*args, on); }};
}

struct RelaysArgs {
    bool json = false;
};

int run_relays(const RelaysArgs &args)
{
    BoardSession board;
    if (!board.open(BoardSetup::none)) {
        return EXIT_FAILED;
    }
    const std::uint32_t relays = tovrik_relays();
    if (args.json) {
        const tools_common::Json line = {{"relays", relays},
                                         {"on", tools_common::json_set_bits(relays, RELAY_COUNT)},
                                         {"names", bench::names_json()}};
        return print(tools_common::json_line(line));
    }
    const std::string on = bench::labelled_bits(bench::LineKind::relay, relays, RELAY_COUNT);
    return print((on.empty() ? "none" : on) + "\n");
}

} // namespace

Command add_set(CLI::App &tool)
{
    return add_switch(tool, "set",
                      "switch the relays named on (0..19, 0-7, 3,5,9, all) in one\ntransfer", true);
}

Command add_clear(CLI::App &tool)
{
    return add_switch(tool, "clear",
                      "switch the relays named off (0..19, 0-7, 3,5,9, all) in one\ntransfer",
                      false);
}

Command add_relays(CLI::App &tool)
{
    auto args = std::make_shared<RelaysArgs>();
    CLI::App *line = tool.add_subcommand(
        "relays", "the relays on, as the board was last sent them by any\nprogram ('none')");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_relays(*args); }};
}

} // namespace tovrik_io
