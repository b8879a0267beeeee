// Standard output as the console writes it: text mode ("\n" goes out as
// CR LF, every other byte unchanged) and gathered in a static buffer, so that
// no stdio buffering and no heap are involved.
//
// Two ways of writing it out:
//   per pass  standard output is the terminal: everything written since the
//             last flush goes out in one write(2) at output_flush, which the
//             console calls before every key test, key read and exit, so a
//             frame reaches the screen whole and in the order it was written;
//   blocks    standard output is redirected: it goes out in blocks of
//             OUTPUT_BLOCK bytes as they fill, and the rest at output_flush
//             on normal end.
#pragma once

#include <cstddef>

inline constexpr std::size_t OUTPUT_BLOCK = 512;
inline constexpr std::size_t OUTPUT_PASS_CAPACITY = 8192; // a whole pass with room to spare

struct OutputBuffer {
    int fd;           // where the bytes go; -1 drops them
    bool blocks;      // written in full blocks rather than per pass
    std::size_t used; // bytes pending in data
    char data[OUTPUT_PASS_CAPACITY];
};

void output_init(OutputBuffer *buffer, int fd, bool blocks);

// Appends bytes as they are.
void output_put(OutputBuffer *buffer, const char *bytes, std::size_t size);

// Appends a text in text mode: each "\n" becomes CR LF.
void output_put_text(OutputBuffer *buffer, const char *text, std::size_t size);

// Writes out everything pending, in block mode too.
void output_flush(OutputBuffer *buffer);

// The end of a pass: per pass, writes out what is pending; in block mode,
// nothing (the blocks go out as they fill).
void output_end_pass(OutputBuffer *buffer);
