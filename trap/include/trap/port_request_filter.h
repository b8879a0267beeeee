// What a program under the port trap may no longer do: ask the kernel for
// port access, hold or gain a capability, or trace a process outside the
// trap.  Set up in the child between fork and
// exec, before the program's first instruction.
#pragma once

#include <cstdint>

// The data the filter hands the tracer with each request it stops
// (PTRACE_GETEVENTMSG after PTRACE_EVENT_SECCOMP).
enum PortRequest : std::uint16_t { PORT_REQUEST_IOPERM = 1, PORT_REQUEST_IOPL = 2 };

// In the calling process: drops every capability from every set (also the
// bounding set when allowed, and every ambient capability), whoever the
// caller is, root included; sets no_new_privs, so that no exec can grant a
// capability again (file capabilities and set-user-ID are not honoured);
// and installs a seccomp filter that stops every ioperm and iopl call (of
// x86-64, x32 and i386 code alike) for the tracer with SECCOMP_RET_TRACE
// and fails PTRACE_ATTACH and PTRACE_SEIZE with EPERM.  Without a tracer
// the kernel fails ioperm and iopl with ENOSYS and never runs them.  The filter and
// no_new_privs pass to every child and survive every exec.  Returns 0 or an
// errno value.
int trap_port_requests(void);
