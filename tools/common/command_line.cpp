/*
 * Sets up CLI11's help pages, finds and checks the command word straight from argv, and turns what
 * CLI11's parse throws into an exit status. The word named_command returns can go to known_command
 * without any parse having run. parse_command_line hands real errors to usage_error and lets help
 * and version requests end by their own paths.
 */
#include "tools/common/command_line.h"

#include <cstring>

#include "tools/common/exit_status.h"
#include "tools/common/report.h"
#include "tools/common/tool_text.h"

namespace tools_common
{
namespace
{

// Names in a narrow column, so that every line of the help fits 80 columns.
constexpr std::size_t HELP_NAME_COLUMNS = 20;

} // namespace

void lay_out_help(CLI::App &app, const char *footer, const char *command_footer)
{
    app.footer(footer);
    app.get_formatter()->column_width(HELP_NAME_COLUMNS);
    // The empty filter makes CLI11 return every subcommand; without an argument it would return
    // only the parsed ones, none before the parse.
    for (CLI::App *sub : app.get_subcommands({})) {
        if (sub->get_footer().empty()) {
            sub->footer(command_footer);
        }
        sub->get_formatter()->column_width(HELP_NAME_COLUMNS);
    }
}

std::string named_command(int argc, char **argv, std::initializer_list<std::string_view> valued)
{
    for (int i = 1; i < argc; ++i) {
        // "--bench=FILE" starts with '-' and holds its value in the same word, so it is passed
        // over whole.
        if (argv[i][0] != '-') {
            return argv[i];
        }
        for (const std::string_view option : valued) {
            if (option == argv[i]) {
                ++i; // its value
                break;
            }
        }
        if (std::strcmp(argv[i], "--") == 0) {
            return i + 1 < argc ? argv[i + 1] : "";
        }
    }
    return "";
}

bool known_command(const CLI::App &app, const std::string &command)
{
    // A line with only "--help" names no command and must still reach the parse.
    if (command.empty()) {
        return true;
    }
    std::string names;
    for (const CLI::App *sub : app.get_subcommands({})) {
        if (sub->get_name() == command) {
            return true;
        }
        names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    report("unknown command " + tools_common::quoted(command) + "; the commands are " + names);
    return false;
}

int usage_error(const CLI::ParseError &error)
{
    std::string message = error.what();
    for (char &c : message) {
        if (c == '\n') {
            c = ' ';
        }
    }
    // CLI11 starts its messages with a capital; ours all start small.
    if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z' &&
        (message.size() < 2 || !(message[1] >= 'A' && message[1] <= 'Z'))) {
        // A second capital marks an initialism, which keeps its case: "The" becomes "the", but
        // "TOML" stays.
        message[0] = static_cast<char>(message[0] - 'A' + 'a');
    }
    report(message + " (see " + program_name() + " --help)");
    return EXIT_BAD_INPUT;
}

std::optional<int> parse_command_line(CLI::App &app, int argc, char **argv,
                                      const std::function<int()> &print_version)
{
    // CLI11's help and version exceptions derive from ParseError, so their handlers must come
    // before it, or they would be caught there first.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp &help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion &version) {
        // Printed by the tool when it can: CLI11's std::endl would flush it
        // where a failed write could no longer say why.
        return print_version ? print_version() : app.exit(version);
    } catch (const CLI::ParseError &error) {
        // Code 0 is a request that succeeded, not a mistake in the arguments.
        if (error.get_exit_code() == 0) {
            return app.exit(error);
        }
        return usage_error(error);
    }
    return std::nullopt;
}

} // namespace tools_common
