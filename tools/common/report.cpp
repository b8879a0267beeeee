/*
 * Prints messages on stderr under the name set, or else the name the program was invoked by.
 */
#include "tools/common/report.h"

#include <cerrno>
#include <cstdio>

#include "tools/common/tool_text.h"

namespace tools_common
{
namespace
{

const char *chosen_name = nullptr;

} // namespace

void set_program_name(const char *name)
{
    // Only the pointer is kept, so the text must outlive later reports.
    chosen_name = name;
}

const char *program_name()
{
    return chosen_name != nullptr ? chosen_name : program_invocation_short_name;
}

void report(std::string_view message)
{
    std::fprintf(stderr, "%s: %s\n", program_name(), escaped_message(message).c_str());
}

} // namespace tools_common
