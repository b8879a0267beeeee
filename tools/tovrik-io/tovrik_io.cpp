#include "tools/tovrik-io/tovrik_io.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "tools/tovrik-io/arguments.h"
#include "tools/tovrik-io/board_session.h"
#include "tools/tovrik-io/command_table.h"
#include "tools/tovrik-io/platform_info.h"
#include "tools/tovrik-io/tool_output.h"

namespace tovrik_io
{
namespace
{

// Names in a narrow column, so that every line of the help fits 80 columns.
constexpr std::size_t HELP_NAME_COLUMNS = 20;

constexpr const char *FOOTER =
    "Each run holds the board while it runs, as the console does: beside a running\n"
    "console, or another program holding the board, it is refused and told which\n"
    "process holds it.\n"
    "Exit status: 0 done; 1 the board cannot be opened (the message says why and how\n"
    "to fix it) or output cannot be written; 2 bad input (nothing was touched).";

// A CLI11 error as one line, a typed control character escaped.
int bad_usage(const CLI::ParseError &error)
{
    std::string message = error.what();
    for (char &c : message) {
        if (c == '\n') {
            c = ' ';
        }
    }
    report(shown_word(message) + " (see " + program_name() + " --help)");
    return EXIT_BAD_INPUT;
}

} // namespace

int run_tool(int argc, char **argv)
{
    const PlatformInfo platform = platform_info();
    CLI::App app{"Scripted access to the Tovrik board (" + platform.name +
                     "): read its inputs\n"
                     "and channels, switch its relays, log every channel and follow changes.\n"
                     "Output is plain text, or JSON with --json.",
                 program_name()};
    app.footer(FOOTER);
    app.get_formatter()->column_width(HELP_NAME_COLUMNS);
    app.require_subcommand(1, 1);
    const std::string version =
        std::string(program_name()) + " " TOVRIK_IO_VERSION " (" + platform.name + ")";
    app.set_version_flag("--version", version);

    std::vector<Command> commands;
    for (const CommandAdder add : command_table()) {
        commands.push_back(add(app));
        commands.back().line->footer(FOOTER);
        commands.back().line->get_formatter()->column_width(HELP_NAME_COLUMNS);
    }

    // The first word that is not an option names the command.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with("-")) {
            continue;
        }
        bool known = false;
        std::string names;
        for (const Command &command : commands) {
            known = known || command.line->get_name() == word;
            names += (names.empty() ? "" : ", ") + command.line->get_name();
        }
        if (!known) {
            report("unknown command '" + shown_word(word) + "'; the commands are " + names);
            return EXIT_BAD_INPUT;
        }
        break;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion &) {
        // Printed here rather than by CLI11, whose std::endl would flush it
        // where a failed write could no longer say why.
        return print(version + "\n");
    } catch (const CLI::ParseError &error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error);
        }
        return bad_usage(error);
    }
    for (const Command &command : commands) {
        if (command.line->parsed()) {
            const int status = command.run();
            // A board lost during the run (the loops stop at it) makes the
            // run a failure, whatever it printed.
            if (const std::string lost = board_lost_reason(); !lost.empty()) {
                report(lost);
                return EXIT_FAILED;
            }
            return status;
        }
    }
    return bad_usage(CLI::RequiredError("a command"));
}

} // namespace tovrik_io
