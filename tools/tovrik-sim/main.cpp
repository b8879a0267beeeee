// tovrik-sim: the simulated board's control panel on the command line.
// Wiring of the command line only; the commands live in commands.cpp.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "os/output_check.h"
#include "os/standard_descriptors.h"
#include "tools/tovrik-sim/commands.h"
#include "tools/tovrik-sim/play_command.h"

namespace
{

constexpr const char *FOOTER =
    "The board is the state file named by TOVRIK_SIM_STATE, else the same per-user\n"
    "default that tovrik-test-sim uses.\n"
    "Exit status: 0 done; 1 state file missing, too short, of another version or\n"
    "owned by another user, (reset) the board held by a program, or the output\n"
    "could not be written; 2 bad input\n"    "(nothing changed).";

// CLI11 errors as one line; the message never spans lines.
int bad_usage(const CLI::ParseError &error)
{
    std::string message = error.what();
    for (char &c : message) {
        if (c == '\n') {
            c = ' ';
        }
    }
    simtool::report(message + " (see tovrik-sim --help)");
    return simtool::EXIT_BAD_INPUT;
}

int run(int argc, char **argv)
{
    CLI::App app{
        "Control panel of the simulated Tovrik board: set its inputs, channels and faults,\n"
        "and watch what the board shows and what the driver sends it.",
        "tovrik-sim"};
    app.footer(FOOTER);
    app.require_subcommand(0, 1);

    bool json = false;
    app.add_flag("--json", json, "with no command: the status as JSON");

    auto *status =
        app.add_subcommand("status", "the inputs, channels, latched relays, control register and "
                                     "relay shadow (the default command)");
    status->add_flag("--json", json, "one JSON object, for scripts");

    std::string number, level, mask, channel, value, degc, fault;
    auto *input = app.add_subcommand("input", "set digital input N (0..31) to 0 or 1");
    input->add_option("N", number, "input number 0..31")->required();
    input->add_option("LEVEL", level, "0 or 1")->required();

    auto *inputs = app.add_subcommand("inputs", "set all 32 inputs at once");
    inputs->add_option("HEX", mask, "hex word, bit n = input n (0x00000001: only input 0)")
        ->required();

    auto *analog = app.add_subcommand("analog", "set the converter result of channel CH (0..10)");
    analog->add_option("CH", channel, "channel 0..10")->required();
    analog
        ->add_option(
            "VALUE", value,
            "a count -32768..32767, a word 0x0000..0xFFFF, or volts with a V suffix (2.5V); "
            "819 counts per volt")
        ->required();

    auto *temp =
        app.add_subcommand("temp", "set channel 10 (thermistor) to the count that shows DEGC "
                                   "most nearly");
    temp->add_option("DEGC", degc, "temperature above -40 up to 125 degC")->required();

    auto *watch =
        app.add_subcommand("watch", "live view of inputs, channels and latched relays; q or Ctrl-C "
                                    "ends it");

    bool follow = false;
    bool relays_only = false;
    auto *trace =
        app.add_subcommand("trace", "the board's recent port accesses, with a summary of every "
                                    "relay transfer");
    trace->add_flag("-f,--follow", follow, "keep printing new accesses until Ctrl-C");
    trace->add_flag("-r,--relays", relays_only, "only the relay port and its transfers");

    auto *fault_command =
        app.add_subcommand("fault", "make the board fail: none, no-board (nothing answers) or "
                                    "adc-stuck (the converter never finishes)");
    fault_command->add_option("FAULT", fault, "none, no-board or adc-stuck")->required();

    bool force = false;
    auto *reset = app.add_subcommand(
        "reset", "a fresh board and BIOS data area, as after power-on (creates the "
                 "state file when missing); refused while a program holds the board");
    reset->add_flag("--force", force,
                    "reset even while a program holds the board (its relays and the relay "
                    "shadow go to 0 under it)");

    simtool::PlayRequest play_request;
    auto *play = app.add_subcommand(
        "play", "replay a recording made by tovrik-io log (CSV or JSONL) into the board: each "
                "row sets the inputs and channel counts at its time; relays are not replayed");
    play->add_option("FILE", play_request.file, "the recording")->required();
    play->add_option("--speed", play_request.speed,
                     "1 as recorded (the default), 2 twice as fast, 0.5 half, 0 without waiting");
    play->add_flag("--loop", play_request.loop, "start again after the end, until Ctrl-C");
    play->add_option("--from", play_request.from,
                     "start at this time into the recording (90, 1:30, 1:02:03.5) or instant "
                     "(2026-12-22T21:30:00.123+01:00), from the row in force there");
    play->add_option("--to", play_request.to, "stop after the last row at or before this time");

    for (CLI::App *sub : app.get_subcommands({})) {
        sub->footer(FOOTER);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp &help) {
        return app.exit(help);
    } catch (const CLI::ParseError &error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error);
        }
        return bad_usage(error);
    }

    if (json && !*status && !app.get_subcommands().empty()) {
        simtool::report("--json goes only with status (see tovrik-sim --help)");
        return simtool::EXIT_BAD_INPUT;
    }
    if (*input) {
        return simtool::command_input(number, level);
    }
    if (*inputs) {
        return simtool::command_inputs(mask);
    }
    if (*analog) {
        return simtool::command_analog(channel, value);
    }
    if (*temp) {
        return simtool::command_temp(degc);
    }
    if (*watch) {
        return simtool::command_watch();
    }
    if (*trace) {
        return simtool::command_trace(follow, relays_only);
    }
    if (*fault_command) {
        return simtool::command_fault(fault);
    }
    if (*play) {
        return simtool::command_play(play_request);
    }
    if (*reset) {
        return simtool::command_reset(force);
    }
    (void)status;
    return simtool::command_status(json);
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything is opened, so that no file of ours lands on 0..2.
    if (!standard_descriptors_ensure()) {
        std::fprintf(stderr, "tovrik-sim: cannot open /dev/null for a closed standard descriptor\n");
        return simtool::EXIT_STATE_FILE;
    }
    output_keep_until_flush();
    return output_finish("tovrik-sim", run(argc, argv));
}
