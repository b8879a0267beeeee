// Terminal settings as the tests compare them.
#pragma once

#include <termios.h>

namespace test_support
{

// True when the two settings agree in every flag, the control characters
// and both speeds: in every field a program sees.
bool same_settings(const termios &a, const termios &b);

} // namespace test_support
