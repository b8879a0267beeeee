#include "tovrik_io.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "arguments.h"
#include "board_session.h"
#include "commands/command_table.h"
#include "platform_info.h"
#include "tool_output.h"
#include "tools/common/bench/bench_place.h"
#include "tools/common/command_line.h"

namespace tovrik_io
{
namespace
{

constexpr const char *FOOTER =
    "Each run shares the board with every other program using it, consoles too;\n"
    "while another holds relay control (see control), relay commands are refused.\n"
    "Relays, inputs and channels are taken by number or by their names in the bench\n"
    "file (tovrik-bench(5)).\n"
    "Exit status: 0 done; 1 the board cannot be opened (the message says why and how\n"
    "to fix it), a relay command was refused, output cannot be written or (check) a\n"
    "channel is outside its limits; 2 bad input, a bench file refused among it\n"
    "(nothing was touched); 3 wait, or monitor --count, timed out; 130 wait or pulse\n"
    "stopped by Ctrl-C (the relays off again).  The manual: man tovrik-io.";

// Every command also takes the tool's options, after its name too.
constexpr const char *COMMAND_FOOTER =
    "Also --bench FILE, --no-bench, -j/--json; exit status and more: man tovrik-io";

// --json goes before or after the command, as in tovrik-sim: given before
// it, it is handed to the command as if given after it.
std::vector<char *> json_after_command(int argc, char **argv)
{
    std::vector<char *> words(argv, argv + argc);
    const std::string command = tools_common::named_command(argc, argv, {"--bench"});
    for (std::size_t at = 1; at < words.size(); ++at) {
        if (std::string(words[at]) == "--" || words[at] == command) {
            break;
        }
        if (std::string(words[at]) == "--json" || std::string(words[at]) == "-j") {
            char *json = words[at];
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(at));
            const auto named = std::find_if(words.begin() + 1, words.end(),
                                            [&](const char *w) { return w == command; });
            if (named != words.end()) {
                words.insert(named + 1, json);
            } else {
                words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), json);
            }
            break;
        }
    }
    return words;
}

} // namespace

int run_tool(int argc, char **argv)
{
    std::vector<char *> words = json_after_command(argc, argv);
    argc = static_cast<int>(words.size());
    argv = words.data();

    const PlatformInfo platform = platform_info();
    CLI::App app{"Scripted access to the Tovrik board (" + platform.name +
                     "): read its inputs\n"
                     "and channels, switch its relays, log every channel and follow changes.\n"
                     "Output is plain text, or JSON with --json.",
                 program_name()};
    app.require_subcommand(0, 1);
    const std::string version =
        std::string(program_name()) + " " TOVRIK_IO_VERSION " (" + platform.name + ")";
    app.set_version_flag("--version", version);
    // Before the commands are added, so that each takes --bench after its
    // own name too.
    app.fallthrough();
    std::string bench_file;
    app.add_option("--bench", bench_file,
                   "the bench file naming the lines and giving the channels'\n"
                   "limits (else TOVRIK_BENCH, else ./bench.toml when there)")
        ->type_name("FILE");
    // Listed in the tool's help; taken by the command it goes with (moved
    // after it above), so that it is set here only for a command without.
    bool json_unused = false;
    app.add_flag("-j,--json", json_unused,
                 "print JSON, for scripts (before or after a command that\nprints values)");
    bool no_bench = false;
    app.add_flag("--no-bench", no_bench,
                 "no bench file, not even ./bench.toml: lines by number only");

    const std::vector<Command> commands = tools_common::add_commands(app, command_table());
    tools_common::lay_out_help(app, FOOTER, COMMAND_FOOTER);

    if (!tools_common::known_command(app, tools_common::named_command(argc, argv, {"--bench"}))) {
        return EXIT_BAD_INPUT;
    }
    if (const auto status = tools_common::parse_command_line(
            app, argc, argv, [&version] { return print(version + "\n"); })) {
        return *status;
    }
    // Read and checked before any command touches the board.
    if (no_bench && !bench_file.empty()) {
        report("--no-bench excludes --bench (see " + std::string(program_name()) + " --help)");
        return EXIT_BAD_INPUT;
    }
    std::string warning;
    if (const auto loaded = bench::load_bench(bench_file, no_bench, warning); !loaded) {
        report(loaded.error);
        return EXIT_BAD_INPUT;
    }
    if (!warning.empty()) {
        report(warning);
    }
    const Command *chosen = tools_common::chosen_command(commands);
    if (chosen == nullptr) {
        return tools_common::usage_error(CLI::RequiredError("a command"));
    }
    if (json_unused) {
        report(chosen->line->get_name() +
               " prints no JSON: --json goes with a command that "
               "prints values (see " +
               program_name() + " --help)");
        return EXIT_BAD_INPUT;
    }
    const int status = chosen->run();
    // A board lost during the run (the loops stop at it) makes the run a
    // failure, whatever it printed.
    if (const std::string lost = board_lost_reason(); !lost.empty()) {
        report(lost);
        return EXIT_FAILED;
    }
    return status;
}

} // namespace tovrik_io
