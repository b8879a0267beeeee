#include "trap/port_request_filter.h"

#include <cerrno>
#include <initializer_list>
#include <linux/capability.h>
#include <seccomp.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>

namespace
{

// Every capability from every set: with any left (as root, all but one
// were), the program could ptrace a process outside the trap that holds
// port access or the means to it, or simply act as root.  The bounding set
// needs CAP_SETPCAP; without it this process has nothing to drop there
// that no_new_privs would not already keep from an exec.
int drop_capabilities(void)
{
    // Ambient capabilities would otherwise survive the exec.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        return errno;
    }
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
        if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EPERM) {
            return errno;
        }
    }
    cap_t none = cap_init(); // every set empty
    if (none == nullptr) {
        return errno;
    }
    const int result = cap_set_proc(none) == 0 ? 0 : errno;
    cap_free(none);
    return result;
}

int install_filter(void)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr) {
        return ENOMEM;
    }
    // The 32-bit entry (int 0x80) and the x32 one reach ioperm and iopl
    // under other numbers; the filter checks the architecture of each call.
    int rc = seccomp_arch_add(filter, SCMP_ARCH_X86);
    if (rc == 0 || rc == -EEXIST) {
        rc = seccomp_arch_add(filter, SCMP_ARCH_X32);
    }
    if (rc == 0 || rc == -EEXIST) {
        rc = seccomp_rule_add(filter, SCMP_ACT_TRACE(PORT_REQUEST_IOPERM), SCMP_SYS(ioperm), 0);
    }
    if (rc == 0) {
        rc = seccomp_rule_add(filter, SCMP_ACT_TRACE(PORT_REQUEST_IOPL), SCMP_SYS(iopl), 0);
    }
    // Tracing a process outside the trap would be a way round it (one with
    // port access, made to run an access of the program's choosing).
    for (const long request : {long{PTRACE_ATTACH}, long{PTRACE_SEIZE}}) {
        if (rc == 0) {
            rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ptrace), 1,
                                  SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(request)));
        }
    }
    if (rc == 0) {
        rc = seccomp_load(filter);
    }
    seccomp_release(filter);
    return rc == 0 ? 0 : -rc;
}

} // namespace

int trap_port_requests(void)
{
    int result = drop_capabilities();
    if (result != 0) {
        return result;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return errno;
    }
    result = install_filter();
    if (result != 0) {
        return result;
    }
    // Make sure: without no_new_privs an exec could grant what was dropped.
    return prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1 ? 0 : EPERM;
}
