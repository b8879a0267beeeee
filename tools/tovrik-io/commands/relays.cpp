// set, clear and relays: the relays, switched through the driver and read
// back from the shared relay shadow.
#include <memory>
#include <string>
#include <vector>

#include <tovrik.h>

#include "tools/common/bench/bench_place.h"
#include "tools/tovrik-io/arguments.h"
#include "tools/tovrik-io/board_session.h"
#include "tools/tovrik-io/commands/commands.h"
#include "tools/tovrik-io/sample_format.h"
#include "tools/tovrik-io/tool_output.h"

namespace tovrik_io
{
namespace
{

struct SwitchArgs {
    std::vector<std::string> relays;
};

// Every number is checked before the first relay is switched.
int run_switch(const SwitchArgs &args, bool on)
{
    const auto relays = parse_numbers(args.relays, "relay", RELAY_COUNT - 1);
    if (args.relays.empty()) {
        return bad_input(std::string(on ? "set" : "clear") +
                         " needs the numbers of the relays to switch, 0..19");
    }
    if (!relays) {
        return bad_input(relays.error);
    }
    BoardSession board;
    if (!board.open(BoardSetup::none)) {
        return EXIT_FAILED;
    }
    // Under another program's relay control the driver switches nothing:
    // say so, and by whom, rather than report a switch that did not happen.
    char why[512] = "";
    for (const std::uint16_t relay : *relays) {
        if (tovrik_control_holder(why, sizeof why) != 0) {
            report(why);
            return EXIT_FAILED;
        }
        if (on) {
            relay_set(relay);
        } else {
            relay_clear(relay);
        }
    }
    if (tovrik_control_holder(why, sizeof why) != 0) {
        report(why);
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

Command add_switch(CLI::App &tool, const char *name, const char *summary, bool on)
{
    auto args = std::make_shared<SwitchArgs>();
    CLI::App *line = tool.add_subcommand(name, summary);
    line->add_option("N", args->relays, "relay numbers 0..19 or names")->type_name("");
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
        const std::string names = bench::names_json();
        return print("{\"relays\":" + std::to_string(relays) +
                     ",\"on\":" + set_bits_json(relays, RELAY_COUNT) +
                     (names.empty() ? "" : ",\"names\":" + names) + "}\n");
    }
    const std::string on = bench::labelled_bits(bench::LineKind::relay, relays, RELAY_COUNT);
    return print((on.empty() ? "none" : on) + "\n");
}

} // namespace

Command add_set(CLI::App &tool)
{
    return add_switch(tool, "set", "switch relays N (0..19) on, in the order given", true);
}

Command add_clear(CLI::App &tool)
{
    return add_switch(tool, "clear", "switch relays N (0..19) off, in the order given", false);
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
