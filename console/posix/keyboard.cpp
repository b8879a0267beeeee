#include "posix/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace
{

timespec now()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// Whole milliseconds gone, rounded down, so the wait is never cut short.
long ms_since(const timespec &start)
{
    timespec t = now();
    long long ns = (static_cast<long long>(t.tv_sec) - start.tv_sec) * 1000000000LL +
                   (t.tv_nsec - start.tv_nsec);
    return static_cast<long>(ns / 1000000LL);
}

// Decodes buffered bytes until a code is ready or the buffer is empty.
void decode_buffered(Keyboard *keyboard)
{
    while (!key_decoder_has_code(&keyboard->decoder) &&
           keyboard->byte_next < keyboard->byte_count) {
        key_decoder_feed(&keyboard->decoder, keyboard->bytes[keyboard->byte_next++]);
    }
}

// The input is over: a terminal that hung up, or the end of a pipe or file.
KeyEvent input_ended(Keyboard *keyboard)
{
    keyboard->at_end = true;
    return keyboard->terminal ? KeyEvent::hang_up : KeyEvent::none;
}

// One read of what is there; call only when poll said so.
KeyEvent read_bytes(Keyboard *keyboard)
{
    ssize_t got = ::read(keyboard->fd, keyboard->bytes, sizeof keyboard->bytes);
    if (got > 0) {
        keyboard->byte_next = 0;
        keyboard->byte_count = static_cast<std::size_t>(got);
        keyboard->last_read = now();
        decode_buffered(keyboard);
        return KeyEvent::none;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return KeyEvent::none;
    }
    // 0 is the end of a pipe or file, or a terminal that hung up; EIO is a
    // terminal whose other side is gone.
    return input_ended(keyboard);
}

// Whatever the decoder holds once the input is over or the wait ran out.
KeyEvent give_up_waiting(Keyboard *keyboard)
{
    key_decoder_time_passed(&keyboard->decoder);
    return key_decoder_has_code(&keyboard->decoder) ? KeyEvent::key : KeyEvent::none;
}

KeyEvent after_input(Keyboard *keyboard)
{
    if (key_decoder_has_code(&keyboard->decoder)) {
        return KeyEvent::key;
    }
    if (key_decoder_in_sequence(&keyboard->decoder) &&
        ms_since(keyboard->last_read) >= ESCAPE_WAIT_MS) {
        return give_up_waiting(keyboard);
    }
    return KeyEvent::none;
}

} // namespace

void keyboard_open(Keyboard *keyboard, int fd, bool terminal)
{
    keyboard->fd = fd;
    keyboard->terminal = terminal;
    keyboard->at_end = false;
    key_decoder_init(&keyboard->decoder);
    keyboard->byte_next = 0;
    keyboard->byte_count = 0;
    keyboard->last_read = now();
}

KeyEvent keyboard_test(Keyboard *keyboard)
{
    decode_buffered(keyboard);
    if (key_decoder_has_code(&keyboard->decoder)) {
        return KeyEvent::key;
    }
    if (keyboard->at_end) {
        if (keyboard->terminal) {
            return KeyEvent::hang_up;
        }
        return give_up_waiting(keyboard);
    }

    pollfd entry{keyboard->fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, 0);
    if (ready < 0) {
        return KeyEvent::none; // EINTR: the next pass asks again
    }
    if (ready > 0) {
        if ((entry.revents & POLLIN) != 0) {
            KeyEvent event = read_bytes(keyboard);
            if (event == KeyEvent::hang_up) {
                return event;
            }
            if (keyboard->at_end) {
                return give_up_waiting(keyboard);
            }
        } else if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            KeyEvent event = input_ended(keyboard);
            return event == KeyEvent::hang_up ? event : give_up_waiting(keyboard);
        }
    }
    return after_input(keyboard);
}

KeyEvent keyboard_wait(Keyboard *keyboard)
{
    for (;;) {
        KeyEvent event = keyboard_test(keyboard);
        if (event != KeyEvent::none || keyboard->at_end) {
            return event;
        }
        int timeout = -1;
        if (key_decoder_in_sequence(&keyboard->decoder)) {
            long left = ESCAPE_WAIT_MS - ms_since(keyboard->last_read);
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd entry{keyboard->fd, POLLIN, 0};
        ::poll(&entry, 1, timeout); // EINTR or not, the test above decides
    }
}

unsigned char keyboard_peek(const Keyboard *keyboard)
{
    return key_decoder_peek(&keyboard->decoder);
}

unsigned char keyboard_take(Keyboard *keyboard)
{
    return key_decoder_take(&keyboard->decoder);
}
