// get and inputs: the digital inputs.
#include <memory>
#include <string>
#include <vector>

#include <tovrik.h>

#include "arguments.h"
#include "board_sample.h"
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

struct GetArgs {
    std::vector<std::string> inputs;
    bool json = false;
};

// Reads the inputs named on the command line one by one, in the order the parsed list has them.
// Bad words end the command before the board is opened.
int run_get(const GetArgs &args)
{
    // The highest input accepted is one below the number of inputs. An empty list is answered
    // first, with the message that gives the range.
    const auto inputs = parse_numbers(args.inputs, "input", DIGITAL_INPUTS - 1);
    if (args.inputs.empty()) {
        return bad_input("get needs the numbers of the inputs to read, 0..31");
    }
    if (!inputs) {
        return bad_input(inputs.error);
    }
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    std::string text;
    tools_common::Json list = tools_common::Json::array();
    for (const std::uint16_t input : *inputs) {
        // Each input is a call of its own, so the levels of a longer list are not taken at one
        // moment. run_inputs gets all of them from a single call.
        const unsigned level = digital_in(input);
        if (args.json) {
            tools_common::Json entry = {{"input", input},
                                        {"name", bench::name_json(bench::LineKind::input, input)},
                                        {"level", level}};
            list.push_back(entry);
        } else {
            text += std::to_string(level) + "\n";
        }
    }
    // Printed once, after the last read: a JSON array with --json, else the lines gathered in
    // text.
    return print(args.json ? tools_common::json_line(list) : text);
}

struct InputsArgs {
    bool json = false;
};

// Takes the inputs as one word, with input n in bit n, and shows that word in several forms.
int run_inputs(const InputsArgs &args)
{
    BoardSession board;
    if (!board.open(BoardSetup::settled)) {
        return EXIT_FAILED;
    }
    // The number, the hex word and the bit row all come from this one value, so they agree. With
    // only inputs 0 and 2 high it is 5, and the row ends in 101.
    const std::uint32_t inputs = read_inputs();
    if (args.json) {
        return print(tools_common::json_line({{"inputs", inputs},
                                              {"hex", hex_word(inputs, 8)},
                                              {"bits", bit_row(inputs, DIGITAL_INPUTS)}}));
    }
    return print(hex_word(inputs, 8) + " " + bit_row(inputs, DIGITAL_INPUTS) + "\n");
}

} // namespace

Command add_get(CLI::App &tool)
{
    // Shared with the run lambda, because the parser writes the words into it after this function
    // has returned.
    auto args = std::make_shared<GetArgs>();
    CLI::App *line =
        tool.add_subcommand("get", "the level of each input N (0..31), one a line: 0 or 1");
    line->add_option("N", args->inputs, "input numbers 0..31 or names")->type_name("");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_get(*args); }};
}

Command add_inputs(CLI::App &tool)
{
    auto args = std::make_shared<InputsArgs>();
    CLI::App *line =
        tool.add_subcommand("inputs", "all 32 inputs: a hex word (bit n = input n) and bits 31..0");
    add_json_flag(*line, args->json);
    return {line, [args] { return run_inputs(*args); }};
}

} // namespace tovrik_io
