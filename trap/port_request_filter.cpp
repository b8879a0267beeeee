#include "trap/port_request_filter.h"

#include <cerrno>
#include <initializer_list>
#include <linux/capability.h>
#include <seccomp.h>
#include <sys/capability.h>
#include <sys/prctl.h>

namespace
{

// CAP_SYS_RAWIO is what ioperm, iopl and /dev/port ask for.
int drop_raw_io(void)
{
    // Ambient capabilities would otherwise survive the exec.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        return errno;
    }
    // Needs CAP_SETPCAP; without it there is nothing this process could
    // gain through the bounding set anyway once no_new_privs is set.
    if (prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0) != 0 && errno != EPERM) {
        return errno;
    }
    cap_t caps = cap_get_proc();
    if (caps == nullptr) {
        return errno;
    }
    const cap_value_t raw_io[] = {CAP_SYS_RAWIO};
    int result = 0;
    for (cap_flag_t set : {CAP_EFFECTIVE, CAP_PERMITTED, CAP_INHERITABLE}) {
        if (cap_set_flag(caps, set, 1, raw_io, CAP_CLEAR) != 0) {
            result = errno;
        }
    }
    if (result == 0 && cap_set_proc(caps) != 0) {
        result = errno;
    }
    cap_free(caps);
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
    if (rc == 0) {
        rc = seccomp_load(filter);
    }
    seccomp_release(filter);
    return rc == 0 ? 0 : -rc;
}

} // namespace

int trap_port_requests(void)
{
    int result = drop_raw_io();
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
