// Messages are one line each.  A message that quotes what a user typed or
// named (an argument, a path from the environment, a field of a file) could
// otherwise be split by a line feed in it, send escape sequences to the
// terminal, or run to any length.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for any one-line message of ours with its NUL: the longest path
// (4096 bytes with its NUL) and the words around it.  Every buffer that
// holds a message is this size, and four times it once escaped.
inline constexpr std::size_t MESSAGE_SIZE = 4096 + 512;
inline constexpr std::size_t ESCAPED_MESSAGE_SIZE = 4 * MESSAGE_SIZE;

// A word (a run of bytes without a space) longer once escaped than the
// longest path can be is no name anyone can use: a message shows its first
// MESSAGE_WORD_SHOWN bytes and its length, "... (131000 bytes)".
inline constexpr std::size_t MESSAGE_WORD_MAX = 4096;
inline constexpr std::size_t MESSAGE_WORD_SHOWN_MAX = 4 * MESSAGE_WORD_MAX;
inline constexpr std::size_t MESSAGE_WORD_SHOWN = 64;

// Copies `text` into `out` (always NUL-terminated when `size` > 0) as a
// message shows it: "\n", "\r", "\t"; every other control byte (C0, DEL),
// every byte that is not part of valid UTF-8 and every byte of a C1 control
// (U+0080..U+009F), a line or paragraph separator (U+2028, U+2029) or a
// bidirectional override (U+202A..U+202E, U+2066..U+2069) as "\x1b", "\x9b"
// and so on.  Printable text, UTF-8 included, is copied as it is; so is the
// backslash, so escaping twice changes nothing.  Words longer than
// MESSAGE_WORD_SHOWN_MAX once escaped are cut as said above.  An escape that does not fit whole
// is left out with the rest.  Returns the length written.  Four bytes of
// `out` a byte of `text` always suffice.
std::size_t message_escape(const char *text, char *out, std::size_t size);

// The same for `length` bytes that may hold NUL (shown "\x00").
std::size_t message_escape_bytes(const char *text, std::size_t length, char *out, std::size_t size);

// One word as a message quotes it: escaped as above, and when it is longer
// than `shown` bytes, its first whole characters within `shown` bytes and
// "... (<length> bytes)".  `out` needs four bytes a byte shown and 32 more.
std::size_t message_escape_word(const char *text, std::size_t length, std::size_t shown, char *out,
                                std::size_t size);

// The length of the well-formed UTF-8 character at `text` (shortest form, no
// surrogates, at most U+10FFFF) and its code point; 0 when `text` does not
// start with one.
std::size_t utf8_character(const char *text, std::size_t length, std::uint32_t *code);

// Writes the one-line message made from `format` into `message` (when it is
// not null and `size` > 0) and returns `code`: for the functions that hand
// back an errno-style code together with the line that says it.
__attribute__((format(printf, 4, 5))) int message_fail(int code, char *message, std::size_t size,
                                                       const char *format, ...);
