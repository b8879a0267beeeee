// Messages are one line each.  A message that quotes what a user typed or
// named (an argument, a path from the environment) could otherwise be split
// by a line feed in it, or send escape sequences to the terminal.
#pragma once

#include <cstddef>

// Room for any one-line message of ours with its NUL: the longest path
// (4096 bytes with its NUL) and the words around it.  Every buffer that
// holds a message is this size, and four times it once escaped.
inline constexpr std::size_t MESSAGE_SIZE = 4096 + 512;
inline constexpr std::size_t ESCAPED_MESSAGE_SIZE = 4 * MESSAGE_SIZE;

// Copies `text` into `out` (always NUL-terminated when `size` > 0) with each
// control character shown escaped: "\n", "\r", "\t", other bytes below 0x20
// and 0x7F as "\x1b" and so on.  Every other byte, UTF-8 included, is copied
// as it is.  An escape that does not fit whole is left out with the rest.
// Returns the length written.  Four bytes of `out` a byte of `text` always
// suffice.
std::size_t message_escape(const char *text, char *out, std::size_t size);

// Writes the one-line message made from `format` into `message` (when it is
// not null and `size` > 0) and returns `code`: for the functions that hand
// back an errno-style code together with the line that says it.
__attribute__((format(printf, 4, 5))) int message_fail(int code, char *message, std::size_t size,
                                                       const char *format, ...);
