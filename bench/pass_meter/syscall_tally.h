// Counting a traced program's write system calls, by where they go.
#pragma once

#include <sys/types.h>

#include <cstdint>

struct WriteCount {
    std::uint64_t calls = 0;
    std::uint64_t bytes = 0; // as the calls reported them written
};

struct WriteTally {
    WriteCount terminal;    // a pseudo-terminal or /dev/tty
    WriteCount null_device; // /dev/null
    WriteCount other;       // files, pipes, sockets
};

// Follows `child`, which asked to be traced (PTRACE_TRACEME) before it
// exec'd, from its first stop until it ends, counting every write, writev,
// pwrite and pwritev it makes.  Signals other than the tracing stops are
// passed on.  Returns the child's wait status; the child is reaped.  Throws
// std::system_error when tracing fails.
int trace_writes(pid_t child, WriteTally &tally);
