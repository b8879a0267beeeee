// The null console: the console services with no terminal behind them.  It
// formats what it is given (a console must, so that cost stays in) and then
// drops it, counting the bytes a terminal would have received.
#pragma once

#include <cstdint>

struct ConsoleCount {
    std::uint64_t bytes; // as sent in text mode: each "\n" counts as CR LF
    std::uint64_t calls; // output calls of every kind
};

ConsoleCount null_console_count(void);
