// The keyboard: bytes from a file descriptor (standard input), decoded into
// PC key codes.  The key test costs one poll(2) with zero timeout, plus one
// read(2) when bytes are there, and no system call at all while decoded codes
// are still pending.  A held Esc waits ESCAPE_WAIT_MS for a following byte,
// measured from the read that brought it, without the key test ever blocking.
#pragma once

#include <cstddef>
#include <ctime>

#include "posix/key_decoder.h"

inline constexpr long ESCAPE_WAIT_MS = 30;

enum class KeyEvent {
    none,    // no key now (or, at the end of a redirected input, ever)
    key,     // a code is ready for keyboard_take
    hang_up, // the terminal is gone: no key will ever come
};

struct Keyboard {
    int fd;
    bool terminal; // fd is a terminal: end of input means a hang-up
    bool at_end;   // the input has ended; no key will come
    KeyDecoder decoder;
    unsigned char bytes[64]; // read but not yet decoded
    std::size_t byte_next;
    std::size_t byte_count;
    timespec last_read; // when the last bytes arrived
};

void keyboard_open(Keyboard *keyboard, int fd, bool terminal);

// Never blocks.
KeyEvent keyboard_test(Keyboard *keyboard);

// Blocks until a key is ready or no key can come (none at the end of a
// redirected input, hang_up for a terminal).
KeyEvent keyboard_wait(Keyboard *keyboard);

// The code keyboard_take would return; only after KeyEvent::key.
unsigned char keyboard_peek(const Keyboard *keyboard);

unsigned char keyboard_take(Keyboard *keyboard);
