// The capability requests themselves, through capget/capset: the driver
// allocates nothing, and libcap's cap_t lives on the heap.
#include "driver/platform/hardware/rawio_capability.h"

#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// CAP_SYS_RAWIO is number 17: in the first of the two 32-bit words.
constexpr unsigned rawio_bit = 1u << CAP_SYS_RAWIO;

struct CapSets {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

int read_sets(CapSets *sets)
{
    return syscall(SYS_capget, &sets->header, sets->data) == 0 ? 0 : errno;
}

int write_sets(CapSets *sets)
{
    return syscall(SYS_capset, &sets->header, sets->data) == 0 ? 0 : errno;
}

} // namespace

int with_rawio(int (*request)(void))
{
    CapSets sets;
    if (read_sets(&sets) == 0 && (sets.data[0].permitted & rawio_bit) != 0 &&
        (sets.data[0].effective & rawio_bit) == 0) {
        sets.data[0].effective |= rawio_bit;
        // A refusal here leaves the request to fail and say so.
        write_sets(&sets);
    }

    const int result = request();

    // Lowering a capability is always allowed; the kernel takes it out of
    // the ambient set with the permitted and inheritable ones.
    int err = read_sets(&sets);
    if (err == 0) {
        sets.data[0].effective &= ~rawio_bit;
        sets.data[0].permitted &= ~rawio_bit;
        sets.data[0].inheritable &= ~rawio_bit;
        err = write_sets(&sets);
    }
    return result != 0 ? result : err;
}

bool rawio_outside_bounding_set(void)
{
    return prctl(PR_CAPBSET_READ, CAP_SYS_RAWIO, 0, 0, 0) == 0;
}
