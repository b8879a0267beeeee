// A quick formatter for the console's own formats, byte for byte what
// vsnprintf makes of them.  It knows plain text, "%%", "%c", "%d" and
// "%.Pf" with P from 0 to 3, each with an optional field width; anything
// else (flags, length modifiers, '*', other conversions, a text that would
// not fit) it leaves to vsnprintf.
//
// The fixed-point conversion works on the exact binary value of the double
// in integer arithmetic and rounds ties to even, as the C library does in
// its default rounding mode.
#pragma once

#include <cstdarg>
#include <cstddef>

// Formats into out, which holds size bytes, and ends it with a NUL.  Returns
// the length, or -1 when the format is not one it knows or the text would not
// fit whole; then out holds nothing useful and the arguments are spent, so the
// caller formats again from its own copy of them.
int format_text(char *out, std::size_t size, const char *format, va_list arguments);
