/*
 * Compares termios field by field, because a memcmp of the whole struct would also compare padding
 * and fields programs don't use.
 */
#include "support/tty_settings.h"

#include <cstring>

namespace test_support
{

bool same_settings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

} // namespace test_support
