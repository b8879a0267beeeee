// The exit statuses every tool of ours ends with.
#pragma once

namespace tools_common
{

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;    // the board or its file cannot be used, output lost
inline constexpr int EXIT_BAD_INPUT = 2; // a bad argument: nothing was changed
inline constexpr int EXIT_TIMED_OUT = 3; // tovrik-io wait: the level did not come in time
// A run that ends at Ctrl-C, SIGTERM or SIGHUP before its work was done
// (tovrik-io pulse and wait), as a shell reports an interrupted command.
inline constexpr int EXIT_STOPPED = 130;

} // namespace tools_common
