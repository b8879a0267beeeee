// Runs a program built for the real board with its port access trapped:
// its requests for port access are answered "granted" without reaching the
// kernel, and each IN or OUT it executes on the board's ports is carried
// out through the platform operations (port_access.h) that the caller's
// program is linked with.
//
// How: the child sets up port_request_filter.h and stops itself; the tracer
// seizes it and lets it exec.  Since the kernel never granted a port, every
// IN and OUT faults (SIGSEGV from a general protection fault); the tracer
// decodes the instruction at the faulting address, carries it out, sets AL
// or AX, steps past it and resumes.  Children and threads are followed
// (fork, vfork, clone, exec) and killed when the tracer ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TrapRequest {
    std::string path;              // the program, as execv takes it
    std::vector<std::string> argv; // its arguments, argv[0] first
    std::uint16_t first_port;      // the board's ports: what is carried out
    std::uint16_t last_port;
    // One line (no newline, no program name) about the program: a port
    // access that is not carried out, a program that cannot be started.
    std::function<void(const std::string &)> report;
};

struct TrapOutcome {
    // What `run` exits with: the program's exit status, 128 + the signal
    // that ended it, 1 when the trap ended it (an access it does not carry
    // out), 127 when it could not be started.
    int status = 0;
    unsigned long long accesses = 0; // IN and OUT instructions carried out
    unsigned long long grants = 0;   // ioperm and iopl calls answered
};

// Starts the program and traces it until it ends.  SIGINT and SIGQUIT are
// ignored meanwhile (they reach the program from the terminal); SIGTERM,
// SIGHUP and SIGTSTP sent to the caller are passed on to the program.  When
// the program stops on a SIGTSTP that reached the caller (Ctrl-Z, kill -TSTP
// to the job), the caller stops too, so that its shell sees the job stopped;
// the shell's SIGCONT continues both.  A stop sent to the program alone
// (SIGSTOP to its pid) stops the program alone, and a SIGCONT to it
// continues it.
TrapOutcome run_trapped(const TrapRequest &request);
