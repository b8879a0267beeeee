/*
 * Adds the shared -j,--json flag to a subcommand, and reports bad input with its exit status.
 */
#include "commands/command.h"

#include "tool_output.h"

namespace tovrik_io
{

void add_json_flag(CLI::App &command, bool &json)
{
    command.add_flag("-j,--json", json, "print JSON, for scripts");
}

int bad_input(const std::string &message)
{
    report(message);
    return EXIT_BAD_INPUT;
}

} // namespace tovrik_io
