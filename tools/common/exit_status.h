// The exit statuses every tool of ours ends with.
#pragma once

namespace tools_common
{

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;    // the board or its file cannot be used, output lost
inline constexpr int EXIT_BAD_INPUT = 2; // a bad argument: nothing was changed

} // namespace tools_common
