// The trap's set-up on its own, in a child with no tracer: no request for
// port access reaches the kernel, and nothing can bring the right back.
#include "trap/port_request_filter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The seccomp mode of this process from /proc/self/status (2: a filter).
int seccomp_mode()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    char line[256];
    int mode = -1;
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        std::sscanf(line, "Seccomp: %d", &mode);
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return mode;
}

bool has_any_capability()
{
    cap_t caps = cap_get_proc();
    cap_t none = cap_init();
    const bool any = cap_compare(caps, none) != 0;
    cap_free(none);
    cap_free(caps);
    return any;
}

// Runs `check` in a child after the trap's set-up; its exit status.
template <typename Check> int in_trapped_child(Check check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (trap_port_requests() != 0) {
            _exit(100);
        }
        _exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

TEST(PortRequestFilter, WithoutATracerIopermAndIoplFailAndNeverRun)
{
    // ENOSYS is the filter's answer without a tracer (SECCOMP_RET_TRACE);
    // as root on a kernel with port access the call would have succeeded.
    EXPECT_EQ(in_trapped_child([] {
                  errno = 0;
                  if (::syscall(SYS_ioperm, 0x600UL, 8UL, 1) != -1 || errno != ENOSYS) {
                      return 1;
                  }
                  if (::syscall(SYS_iopl, 3) != -1 || errno != ENOSYS) {
                      return 2;
                  }
                  return seccomp_mode() == 2 ? 0 : 3;
              }),
              0);
}

TEST(PortRequestFilter, The32BitEntryIsFilteredToo)
{
    // ioperm through int 0x80 is call 101 of the i386 table.
    EXPECT_EQ(in_trapped_child([] {
                  long result = 0;
                  __asm__ volatile("int $0x80"
                                   : "=a"(result)
                                   : "a"(101L), "b"(0x600L), "c"(8L), "d"(1L)
                                   : "memory");
                  return result == -ENOSYS ? 0 : 1;
              }),
              0);
}

TEST(PortRequestFilter, NoNewPrivilegesAndNoCapabilityLeft)
{
    EXPECT_EQ(in_trapped_child([] {
                  if (::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) {
                      return 1;
                  }
                  if (has_any_capability()) {
                      return 2;
                  }
                  // Once the bounding set is empty (as root), nothing grants one again.
                  for (int cap = 0; ::geteuid() == 0 && cap <= CAP_LAST_CAP; ++cap) {
                      if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) != 0) {
                          return 3;
                      }
                  }
                  return 0;
              }),
              0);
}

TEST(PortRequestFilter, PassesToChildren)
{
    EXPECT_EQ(in_trapped_child([] {
                  const pid_t grandchild = ::fork();
                  if (grandchild == 0) {
                      errno = 0;
                      const bool refused = ::syscall(SYS_ioperm, 0x600UL, 8UL, 1) == -1 &&
                                           errno == ENOSYS && seccomp_mode() == 2;
                      _exit(refused ? 0 : 1);
                  }
                  int status = 0;
                  ::waitpid(grandchild, &status, 0);
                  return WIFEXITED(status) ? WEXITSTATUS(status) : 9;
              }),
              0);
}

} // namespace
