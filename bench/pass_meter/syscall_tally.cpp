// The tracing loop: stop at every system call entry and exit, look at the
// writes only.
#include "pass_meter/syscall_tally.h"

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>

namespace
{

// The numbers are those of the architecture this tracer is built for. Output by other calls, such
// as sendfile, is not counted.
bool is_write_call(std::uint64_t nr)
{
    return nr == SYS_write || nr == SYS_writev || nr == SYS_pwrite64 || nr == SYS_pwritev ||
           nr == SYS_pwritev2;
}

// readlink adds no terminating zero, so the length it returns sets the end of the string. A
// failure gives an empty path, which bucket_for files under `other`.
std::string path_of_descriptor(pid_t child, std::uint64_t fd)
{
    const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
    char target[256];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

WriteCount &bucket_for(WriteTally &tally, const std::string &path)
{
    if (path.starts_with("/dev/pts/") || path == "/dev/tty" || path == "/dev/ptmx") {
        return tally.terminal;
    }
    if (path == "/dev/null") {
        return tally.null_device;
    }
    return tally.other;
}

[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

int trace_writes(pid_t child, WriteTally &tally)
{
    int status = 0;
    // The first stop is the trap raised by exec in a child that asked to be traced; options can be
    // set only while it is stopped.
    if (waitpid(child, &status, 0) < 0) {
        fail("waiting for the traced console");
    }
    if (!WIFSTOPPED(status)) {
        return status; // it ended before exec (e.g. the program was not found)
    }
    // TRACESYSGOOD adds 0x80 to the signal number of system call stops, which tells them from a
    // real SIGTRAP. EXITKILL makes the kernel kill the child should this process end first.
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) < 0) {
        fail("setting trace options");
    }
    WriteCount *pending = nullptr; // the bucket of the write now in progress
    int signal_to_pass = 0;
    for (;;) {
        // Runs the child to the next entry or exit of a system call, or to a signal, delivering
        // the signal held from the last stop; 0 delivers none.
        if (ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass) < 0) {
            fail("resuming the traced console");
        }
        signal_to_pass = 0;
        if (waitpid(child, &status, 0) < 0) {
            fail("waiting for the traced console");
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            return status;
        }
        if (!WIFSTOPPED(status)) {
            continue;
        }
        const int stop = WSTOPSIG(status);
        if (stop != (SIGTRAP | 0x80)) {
            // A real signal (or the exec trap): hand real ones on.
            signal_to_pass = stop == SIGTRAP ? 0 : stop;
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) < 0) {
            fail("reading a system call of the traced console");
        }
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            pending = nullptr;
            if (is_write_call(info.entry.nr)) {
                // The descriptor is looked up at entry, while the child is stopped and the number
                // still refers to the file being written. The call counts even if it then fails.
                pending = &bucket_for(tally, path_of_descriptor(child, info.entry.args[0]));
                ++pending->calls;
            }
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && pending != nullptr) {
            // Bytes come from the result, not the request: a write of 100 that returns 40 adds 40,
            // and an error adds nothing.
            if (!info.exit.is_error && info.exit.rval > 0) {
                pending->bytes += static_cast<std::uint64_t>(info.exit.rval);
            }
            pending = nullptr;
        }
    }
}
