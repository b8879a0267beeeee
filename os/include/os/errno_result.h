// The one error convention of the libraries' C calls (tovrik.h,
// tovrik_sim.h): a call that fails returns -1 (NULL where it returns a
// pointer) with errno set to the kind of failure, the errno-style code the
// layer below handed up; a call that succeeds leaves errno as its caller
// had it, whatever the system calls made on the way left there.
#pragma once

#include <cerrno>

// Sets errno to `code` and returns -1, for a C call to return.  A code that
// is no errno value (0 or below) reads as EIO, so that a failure is never
// taken for a success.
inline int errno_failure(int code)
{
    errno = code > 0 ? code : EIO;
    return -1;
}
