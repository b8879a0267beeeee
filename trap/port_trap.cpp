#include "trap/port_trap.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/platform/board_claim.h"
#include "os/unique_fd.h"
#include "port_access.h"
#include "trap/port_instruction.h"
#include "trap/port_request_filter.h"

namespace
{

constexpr int TRACE_OPTIONS = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                              PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_TRACESYSGOOD |
                              PTRACE_O_EXITKILL;

// The program's main process, for the signals passed on to it.
volatile sig_atomic_t program_pid = 0;
// A SIGTSTP reached the caller (Ctrl-Z, kill -TSTP): the stop it causes is
// the whole job's, so the caller stops with the program.  A stop sent to
// the program alone leaves the caller running, to see it continued.
volatile sig_atomic_t job_stop_asked = 0;

void pass_on(int signal)
{
    if (signal == SIGTSTP) {
        job_stop_asked = 1;
    }
    if (program_pid > 0) {
        ::kill(program_pid, signal);
    }
}

// The kernel's flat user code segments (base 0, the whole address space):
// 64-bit code, and the 32-bit code of i386 programs.  Any other selector is
// one a program made for itself (modify_ldt, set_thread_area), whose base
// and mode the trap does not know.
constexpr unsigned long long USER64_CODE_SELECTOR = 0x33;
constexpr unsigned long long USER32_CODE_SELECTOR = 0x23;

// The system calls that ask for port access, by architecture.
bool is_port_request(const __ptrace_syscall_info &call)
{
    constexpr unsigned long long X32_BIT = 0x40000000;
    constexpr unsigned long long I386_IOPL = 110, I386_IOPERM = 101;
    const unsigned long long nr = call.seccomp.nr;
    if (call.arch == AUDIT_ARCH_X86_64) {
        const unsigned long long native = nr & ~X32_BIT;
        return native == SYS_ioperm || native == SYS_iopl;
    }
    if (call.arch == AUDIT_ARCH_I386) {
        return nr == I386_IOPERM || nr == I386_IOPL;
    }
    return false;
}

// The caller's dispositions while the program runs, put back at the end.
struct Dispositions {
    struct sigaction interrupt, quit, terminate, hangup, stop;
};

Dispositions take_signals()
{
    Dispositions saved{};
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction forward {
    };
    forward.sa_handler = pass_on;
    sigemptyset(&forward.sa_mask);
    sigaction(SIGINT, &ignore, &saved.interrupt);
    sigaction(SIGQUIT, &ignore, &saved.quit);
    sigaction(SIGTERM, &forward, &saved.terminate);
    sigaction(SIGHUP, &forward, &saved.hangup);
    sigaction(SIGTSTP, &forward, &saved.stop);
    return saved;
}

void give_signals(const Dispositions &saved)
{
    sigaction(SIGINT, &saved.interrupt, nullptr);
    sigaction(SIGQUIT, &saved.quit, nullptr);
    sigaction(SIGTERM, &saved.terminate, nullptr);
    sigaction(SIGHUP, &saved.hangup, nullptr);
    sigaction(SIGTSTP, &saved.stop, nullptr);
}

// In the child: the trap, a stop for the tracer to seize it, the program.
[[noreturn]] void start_child(const TrapRequest &request, char *const *argv)
{
    const int err = trap_port_requests();
    if (err != 0) {
        dprintf(STDERR_FILENO, "%s: cannot trap the program's port access: %s\n",
                program_invocation_short_name, std::strerror(err));
        _exit(127);
    }
    ::raise(SIGSTOP);
    ::execv(request.path.c_str(), argv);
    dprintf(STDERR_FILENO, "%s: cannot run %s: %s\n", program_invocation_short_name,
            request.path.c_str(), std::strerror(errno));
    _exit(127);
}

// Up to 24 readable bytes from `address` on (fewer at the end of a mapping):
// in one call where they are readable, else word by word up to the end.
std::size_t read_code(pid_t tid, unsigned long long address, std::uint8_t *bytes)
{
    iovec local{bytes, 24};
    iovec remote{reinterpret_cast<void *>(address), 24};
    if (::process_vm_readv(tid, &local, 1, &remote, 1, 0) == 24) {
        return 24;
    }
    const unsigned long long base = address & ~7ULL;
    std::uint8_t words[32];
    std::size_t got = 0;
    for (; got < sizeof words; got += 8) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKTEXT, tid, base + got, nullptr);
        if (errno != 0) {
            break;
        }
        std::memcpy(words + got, &word, 8);
    }
    const std::size_t skip = address - base;
    if (got <= skip) {
        return 0;
    }
    const std::size_t n = got - skip < 24 ? got - skip : 24;
    std::memcpy(bytes, words + skip, n);
    return n;
}

// Whether the kernel started the process in secure mode (AT_SECURE: a file
// capability or set-user-ID), read from its auxiliary vector.
bool secure_mode(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/auxv", pid);
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    Elf64_auxv_t entry{};
    while (::read(fd.get(), &entry, sizeof entry) == sizeof entry && entry.a_type != AT_NULL) {
        if (entry.a_type == AT_SECURE) {
            return entry.a_un.a_val != 0;
        }
    }
    return false;
}

// The process (thread group) a traced thread belongs to, as the board's
// lock names it: /proc/<tid>/status's Tgid, else the thread's own id.
long process_of(pid_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", tid);
    std::FILE *file = std::fopen(path, "re");
    long tgid = tid;
    if (file != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            if (std::sscanf(line, "Tgid: %ld", &tgid) == 1) {
                break;
            }
        }
        std::fclose(file);
    }
    return tgid;
}

std::string command_of(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/comm", pid);
    char name[64] = "";
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.valid()) {
        const ssize_t n = ::read(fd.get(), name, sizeof name - 1);
        name[n > 0 ? n : 0] = '\0';
        name[std::strcspn(name, "\n")] = '\0';
    }
    return name;
}

class Tracer
{
  public:
    explicit Tracer(const TrapRequest &request) : request_(request) {}

    // Follows every tracee until the main process has ended.
    void follow(pid_t main)
    {
        main_ = main;
        while (!main_ended_) {
            int status = 0;
            const pid_t tid = ::waitpid(-1, &status, __WALL);
            if (tid < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break; // ECHILD: nothing left to follow
            }
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                ended(tid, status);
            } else if (WIFSTOPPED(status)) {
                stopped(tid, status);
            }
        }
    }

    TrapOutcome outcome() const
    {
        TrapOutcome o = outcome_;
        if (ended_by_trap_) {
            o.status = 1;
        }
        return o;
    }

  private:
    void ended(pid_t tid, int status)
    {
        if (tid != main_) {
            return;
        }
        main_ended_ = true;
        outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static void resume(pid_t tid, int signal)
    {
        ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void *>(static_cast<long>(signal)));
    }

    void stopped(pid_t tid, int status)
    {
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        if (event == PTRACE_EVENT_STOP) {
            // A group-stop (the program was stopped, Ctrl-Z): it stays
            // stopped, and SIGCONT still wakes it.  Otherwise the first stop
            // of a new child or thread.
            if (signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU) {
                ptrace(PTRACE_LISTEN, tid, nullptr, nullptr);
                // The shell waits for us, not for the program: stopped with
                // it, so that the shell takes its terminal back, and
                // continued with it by the shell's SIGCONT to the job.
                // (Not the stop it made before exec, for the tracer to seize
                // it, nor a stop sent to the program alone: the caller
                // stopped could not see the SIGCONT that continues it.)
                if (tid == main_ && main_started_ && job_stop_asked != 0) {
                    job_stop_asked = 0;
                    ::raise(SIGSTOP);
                }
            } else {
                resume(tid, 0);
            }
            return;
        }
        if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) {
            traced_call(tid);
            return;
        }
        if (signal == SIGTRAP && event == PTRACE_EVENT_EXEC) {
            exec_seen(tid);
            return;
        }
        if (signal == SIGTRAP && event != 0) {
            resume(tid, 0); // fork, vfork, clone, vfork done
            return;
        }
        if (signal == (SIGTRAP | 0x80)) {
            resume(tid, 0); // a system-call stop: not asked for
            return;
        }
        if (signal == SIGSEGV && port_fault(tid)) {
            return;
        }
        resume(tid, signal); // the program's own signal, delivered as usual
    }

    // A system call a seccomp filter stopped for a tracer.  The trap's own
    // filter stops ioperm and iopl alone; a filter of the program's own may
    // stop any call.  A request for port access is answered whichever
    // filter stopped it (it never reaches the kernel); any other call goes
    // on untouched, as under a tracer that does not know the program's
    // filter.
    void traced_call(pid_t tid)
    {
        __ptrace_syscall_info call{};
        const long got = ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof call, &call);
        if (got <= 0 || call.op != PTRACE_SYSCALL_INFO_SECCOMP) {
            ::kill(tid, SIGKILL); // unknown: never let it go on
            return;
        }
        if (is_port_request(call)) {
            grant(tid);
        } else {
            resume(tid, 0);
        }
    }

    // A request for port access: skipped (system call -1) and answered 0.
    void grant(pid_t tid)
    {
        if (ended_by_trap_) {
            ::kill(tid, SIGKILL);
            return;
        }
        // Resumed unchanged, the call would go on into the kernel: when the
        // registers cannot be changed, the program ends instead.
        user_regs_struct regs{};
        if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) {
            ::kill(tid, SIGKILL);
            return;
        }
        regs.orig_rax = static_cast<unsigned long long>(-1);
        regs.rax = 0;
        if (ptrace(PTRACE_SETREGS, tid, nullptr, &regs) != 0) {
            ::kill(tid, SIGKILL);
            return;
        }
        ++outcome_.grants;
        resume(tid, 0);
    }

    void exec_seen(pid_t tid)
    {
        main_started_ = main_started_ || tid == main_;
        if (secure_mode(tid)) {
            request_.report(command_of(tid) + " (process " + std::to_string(tid) +
                            ") starts in secure mode (it carries a file capability, for "
                            "instance), which the trap does not run; run a copy of it "
                            "without one");
            ended_by_trap_ = true;
            ::kill(tid, SIGKILL);
            return;
        }
        resume(tid, 0);
    }

    // A SIGSEGV: true when it was a port instruction, carried out or ending
    // the program; false for any other fault, which the program gets.
    bool port_fault(pid_t tid)
    {
        siginfo_t info{};
        if (ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) != 0 || info.si_code != SI_KERNEL) {
            return false;
        }
        user_regs_struct regs{};
        if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) {
            return false;
        }
        if (regs.cs != USER64_CODE_SELECTOR && regs.cs != USER32_CODE_SELECTOR) {
            if (ended_by_trap_) {
                ::kill(tid, SIGKILL);
                return true;
            }
            refuse_segment(tid, regs);
            resume(tid, SIGSEGV);
            return true;
        }
        const CodeMode mode =
            regs.cs == USER64_CODE_SELECTOR ? CodeMode::long64 : CodeMode::compat32;
        std::uint8_t code[24];
        const std::size_t n = read_code(tid, regs.rip, code);
        const PortInstruction insn = decode_port_instruction(code, n, mode);
        if (!insn.is_port) {
            return false;
        }
        if (ended_by_trap_) {
            ::kill(tid, SIGKILL);
            return true;
        }
        const auto port =
            static_cast<std::uint16_t>(insn.port_in_dx ? regs.rdx & 0xFFFF : insn.immediate);
        if (!port_instruction_handled(insn, port, request_.first_port, request_.last_port)) {
            refuse(tid, insn, port, regs.rip);
            resume(tid, SIGSEGV); // as a machine without port access ends it
            return true;
        }
        if (tid != last_tid_) {
            last_tid_ = tid;
            last_process_ = process_of(tid);
        }
        regs.rax = carry_out_port_instruction(insn, port, regs.rax, last_process_);
        if (board_gone(tid)) {
            return true;
        }
        regs.rip += insn.length;
        ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
        ++outcome_.accesses;
        resume(tid, 0);
        return true;
    }

    // The board went away under the access (the simulated board's state
    // file lost): the program is ended as for an access that is not carried
    // out, with the SIGSEGV of a machine without the board's ports, so that
    // its own handler puts the terminal back.
    bool board_gone(pid_t tid)
    {
        char reason[BOARD_CLAIM_MESSAGE_SIZE];
        if (board_lost(reason, sizeof reason) == 0) {
            return false;
        }
        request_.report(std::string(reason) + "; the program was ended");
        ended_by_trap_ = true;
        resume(tid, SIGSEGV);
        return true;
    }

    // A fault in a code segment of the program's own: its instruction lies
    // at the segment's base plus the address, a base only the program's
    // descriptor tables know, and its operand size follows the segment's
    // mode.  Rather than guess (and carry out what lies at the wrong
    // place), the trap ends the program.
    void refuse_segment(pid_t tid, const user_regs_struct &regs)
    {
        char line[256];
        std::snprintf(line, sizeof line,
                      "an instruction at 0x%04llx:0x%llx (process %d, %s) faulted in a code "
                      "segment of its own (selector 0x%04llx, not the flat user ones), where "
                      "the trap does not carry out port access; the program was ended",
                      regs.cs, regs.rip, tid, command_of(tid).c_str(), regs.cs);
        request_.report(line);
        ended_by_trap_ = true;
    }

    void refuse(pid_t tid, const PortInstruction &insn, std::uint16_t port,
                unsigned long long address)
    {
        char text[32];
        port_instruction_text(insn, text, sizeof text);
        char where[160];
        std::snprintf(where, sizeof where, "%s at 0x%llx (process %d, %s) %s port 0x%04x", text,
                      address, tid, command_of(tid).c_str(),
                      insn.direction == PortDirection::in ? "reads" : "writes", port);
        const unsigned top = port + insn.width / 8u - 1u;
        const bool on_board = port >= request_.first_port && top <= request_.last_port;
        char why[160];
        if (!on_board) {
            std::snprintf(why, sizeof why, "outside the board's ports 0x%03x-0x%03x",
                          request_.first_port, request_.last_port);
        } else if (insn.string) {
            std::snprintf(why, sizeof why, "with a string instruction, which is not carried out");
        } else {
            std::snprintf(why, sizeof why,
                          "%u bits wide, which is not carried out (8 and 16 bits are)",
                          unsigned{insn.width});
        }
        request_.report(std::string(where) + ", " + why + "; the program was ended");
        ended_by_trap_ = true;
    }

    const TrapRequest &request_;
    pid_t main_ = -1;
    // The process of the thread that trapped last (threads trap in turns).
    pid_t last_tid_ = -1;
    long last_process_ = -1;
    bool main_started_ = false; // the main process has made its exec
    bool main_ended_ = false;
    bool ended_by_trap_ = false;
    TrapOutcome outcome_;
};

} // namespace

TrapOutcome run_trapped(const TrapRequest &request)
{
    std::vector<char *> argv;
    for (const std::string &arg : request.argv) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        request.report(std::string("cannot start the program: ") + std::strerror(errno));
        return {127, 0, 0};
    }
    if (child == 0) {
        start_child(request, argv.data());
    }

    // The child stops itself once the trap is in place; only then is it
    // seized and let go on to exec.
    int status = 0;
    while (::waitpid(child, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (!WIFSTOPPED(status)) {
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), 0, 0};
    }
    if (ptrace(PTRACE_SEIZE, child, nullptr, reinterpret_cast<void *>(long{TRACE_OPTIONS})) != 0) {
        const int err = errno;
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        request.report(std::string("cannot trace the program: ") + std::strerror(err));
        return {127, 0, 0};
    }
    program_pid = child;
    const Dispositions saved = take_signals();
    ::kill(child, SIGCONT);

    Tracer tracer(request);
    tracer.follow(child);
    program_pid = 0;
    give_signals(saved);
    return tracer.outcome();
}
