// tovrik-sim: the simulated board's control panel on the command line.
// Wiring of the command line only; the commands live in commands/.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board/board_facts.h"
#include "commands/commands.h"
#include "commands/play.h"
#include "commands/run.h"
#include "os/output_check.h"
#include "os/standard_descriptors.h"
#include "tools/common/command_line.h"
#include "tools/common/report.h"
#include "value_parse.h"

namespace
{

constexpr const char *FOOTER =
    "The board is the state file named by TOVRIK_SIM_STATE, else the same per-user\n"
    "default that tovrik-test-sim uses; a missing one is made at power-on.\n"
    "Exit status: 0 done; 1 state file too short, of another version, owned by\n"
    "another user or not to be made, (reset) the board used by programs, (bench)\n"
    "another bench on the board, or the output could not be written; 2 bad input,\n"
    "a bench file refused among it (nothing changed).";

// "0..N" for the numbers below `count`, in the help texts.
std::string first_to_last(int count)
{
    return "0.." + std::to_string(count - 1);
}

// "tovrik-sim 1.2.0 (driver version 1.2)": the package, then the driver the
// simulated board stands behind.
std::string version_text()
{
    return std::string("tovrik-sim ") + TOVRIK_PACKAGE_VERSION + " (driver version " +
           std::to_string(DRIVER_VERSION / 10) + "." + std::to_string(DRIVER_VERSION % 10) + ")";
}

int run(int argc, char **argv)
{
    CLI::App app{"Control panel of the simulated Tovrik board: set its inputs, channels and\n"
                 "faults, and watch what the board shows and what the driver sends it.",
                 "tovrik-sim"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", version_text(), "the package and driver versions");

    bool json = false;
    app.add_flag("--json", json, "with no command: the status as JSON");

    auto *status =
        app.add_subcommand("status", "inputs, channels, relays, registers (the default command)");
    status->add_flag("--json", json, "one JSON object, for scripts");

    std::string number, level, mask, channel, value, degc, fault;
    const std::string inputs_range = first_to_last(DIGITAL_INPUTS);
    auto *input = app.add_subcommand("input", "show digital input N (" + inputs_range +
                                                  "), or set it to LEVEL");
    input->add_option("N", number, "input number " + inputs_range)->required();
    auto *level_option = input->add_option("LEVEL", level, "0 or 1, off or on, low or high");

    auto *inputs = app.add_subcommand("inputs", "set all " + std::to_string(DIGITAL_INPUTS) +
                                                    " inputs at once");
    inputs->add_option("HEX", mask, "hex word, bit n = input n (0x00000001: only input 0)")
        ->required();

    const std::string channels_range = first_to_last(ANALOG_CHANNELS);
    auto *analog = app.add_subcommand("analog", "set the converter result of channel CH (" +
                                                    channels_range + ")");
    analog->add_option("CH", channel, "channel " + channels_range)->required();
    analog
        ->add_option("VALUE", value,
                     "a count -32768..32767, a word 0x0000..0xFFFF, or volts\n"
                     "with a V suffix (2.5V); " +
                         std::to_string(COUNTS_PER_VOLT) + " counts per volt")
        ->required();

    auto *temp = app.add_subcommand("temp", "set channel " + std::to_string(THERMISTOR_CHANNEL) +
                                                " (thermistor) to show DEGC most nearly");
    temp->add_option("DEGC", degc, "degC above -40 up to 125, with or without C or degC")
        ->required();

    auto *watch = app.add_subcommand("watch", "live view of inputs, channels and relays (q quits)");

    tovrik_sim::TraceRequest trace_request;
    std::string trace_lines;
    auto *trace =
        app.add_subcommand("trace", "recent port accesses, each relay transfer summed up");
    auto *lines_option =
        trace->add_option("-n,--lines", trace_lines, "only the last N lines of what is held")
            ->type_name("N");
    trace->add_flag("-f,--follow", trace_request.follow,
                    "new accesses from now on, until Ctrl-C (with -n: the\n"
                    "last N lines first)");
    trace->add_flag("-r,--relays", trace_request.relays_only, "one line a relay transfer");
    trace->add_flag("-v,--verbose", trace_request.relay_writes,
                    "with --relays: each relay write too");

    auto *fault_command =
        app.add_subcommand("fault", "make the board fail: none, no-board or adc-stuck");
    fault_command
        ->add_option("FAULT", fault,
                     "none, no-board (nothing answers) or adc-stuck (the\n"
                     "converter never finishes)")
        ->required();

    bool force = false;
    auto *reset =
        app.add_subcommand("reset", "a fresh board and BIOS data area, as after power-on (creates\n"
                                    "the state file when missing); refused while programs use\n"
                                    "the board, naming them");
    reset->add_flag("--force", force,
                    "reset even while programs use the board (their relays and\n"
                    "the relay shadow go to 0 under them)");

    tovrik_sim::PlayRequest play_request;
    auto *play =
        app.add_subcommand("play", "replay a recording made by tovrik-io log (CSV or JSONL)\n"
                                   "into the board: each row sets the inputs and channel counts\n"
                                   "at its time; relays are not replayed");
    play->add_option("FILE", play_request.file, "the recording")->required();
    play->add_option("--speed", play_request.speed,
                     "1 as recorded (the default), 2 twice as fast, 0.5 half,\n"
                     "0 without waiting");
    play->add_flag("--loop", play_request.loop, "start again after the end, until Ctrl-C");
    play->add_option("--from", play_request.from,
                     "start at this time into the recording (90, 1:30,\n"
                     "1:02:03.5) or instant (2026-12-22T21:30:00.123+01:00),\n"
                     "from the row in force there");
    play->add_option("--to", play_request.to, "stop after the last row at or before this time");

    std::vector<std::string> run_program;
    auto *run_command =
        app.add_subcommand("run", "run a program built for the real board on this board: its\n"
                                  "port access trapped, ports 0x600-0x607 carried out here");
    run_command->add_option("PROGRAM", run_program, "-- PROGRAM [ARGS...]")
        ->required()
        ->expected(-1);

    std::string bench_file;
    auto *bench =
        app.add_subcommand("bench", "the simulated unit under test of a bench file: inputs and\n"
                                    "channels answer the relays as its simulate part says, until\n"
                                    "Ctrl-C (tovrik-bench(5))");
    bench->add_option("FILE", bench_file, "the bench file")->required();

    tools_common::lay_out_help(app, FOOTER);
    run_command->footer(
        "The board is the state file named by TOVRIK_SIM_STATE, else the same per-user\n"
        "default that tovrik-test-sim uses.  Example: tovrik-sim run -- ./my-check\n"
        "Exit status: the program's, or 128 + the signal that ended it; 1 the board\n"
        "cannot be held, or the program was ended for an access that is not carried\n"
        "out (one line says which); 2 no such program.");

    if (!tools_common::known_command(app, tools_common::named_command(argc, argv))) {
        return tovrik_sim::EXIT_BAD_INPUT;
    }
    if (const auto ended = tools_common::parse_command_line(app, argc, argv)) {
        return *ended;
    }

    if (json && !*status && !app.get_subcommands().empty()) {
        tovrik_sim::report("--json goes only with status (see tovrik-sim --help)");
        return tovrik_sim::EXIT_BAD_INPUT;
    }
    if (*input) {
        return tovrik_sim::command_input(
            number, level_option->count() > 0 ? std::optional<std::string>(level) : std::nullopt);
    }
    if (*inputs) {
        return tovrik_sim::command_inputs(mask);
    }
    if (*analog) {
        return tovrik_sim::command_analog(channel, value);
    }
    if (*temp) {
        return tovrik_sim::command_temp(degc);
    }
    if (*watch) {
        return tovrik_sim::command_watch();
    }
    if (*trace) {
        if (trace_request.relay_writes && !trace_request.relays_only) {
            tovrik_sim::report("-v goes only with --relays: without it every access is listed "
                               "(see tovrik-sim trace --help)");
            return tovrik_sim::EXIT_BAD_INPUT;
        }
        if (lines_option->count() > 0) {
            const auto count = tovrik_sim::parse_line_count(trace_lines);
            if (!count) {
                tovrik_sim::report(count.error);
                return tovrik_sim::EXIT_BAD_INPUT;
            }
            trace_request.last = *count;
        }
        return tovrik_sim::command_trace(trace_request);
    }
    if (*fault_command) {
        return tovrik_sim::command_fault(fault);
    }
    if (*play) {
        return tovrik_sim::command_play(play_request);
    }
    if (*bench) {
        return tovrik_sim::command_bench(bench_file);
    }
    if (*reset) {
        return tovrik_sim::command_reset(force);
    }
    if (*run_command) {
        return tovrik_sim::command_run(run_program);
    }
    (void)status;
    return tovrik_sim::command_status(json);
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything is opened, so that no file of ours lands on 0..2.
    if (!standard_descriptors_ensure()) {
        std::fprintf(stderr,
                     "tovrik-sim: cannot open /dev/null for a closed standard descriptor\n");
        return tovrik_sim::EXIT_STATE_FILE;
    }
    output_keep_until_flush();
    tools_common::set_program_name("tovrik-sim");
    return output_finish("tovrik-sim", run(argc, argv));
}
