// How a tool speaks to its user: every message one line on stderr after the
// program's name, with whatever the user typed or named escaped (one rule,
// escaped() of tool_text.h).
#pragma once

#include <string_view>

namespace tools_common
{

// The name messages start with: as invoked unless set (the tools whose name
// never changes set it).
void set_program_name(const char *name);
const char *program_name();

// "<program>: <message>" on stderr, control characters escaped.
void report(std::string_view message);

} // namespace tools_common
