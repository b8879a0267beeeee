/*
 * Chooses one buffer for direct characters when opened and keeps it in screen, so later calls need
 * not ask again where the screen is. direct_output_open must come first, since the others read the
 * fields it sets.
 */
#include "posix/direct_output.h"

#include <fcntl.h>
#include <unistd.h>

void direct_output_open(DirectOutput *direct, OutputBuffer *standard_output,
                        bool standard_output_is_terminal)
{
    direct->owns_terminal = false;
    if (standard_output_is_terminal) {
        direct->screen = standard_output;
        return;
    }
    // O_NOCTTY: never make a terminal ours by opening it.
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        direct->screen = nullptr;
        return;
    }
    output_init(&direct->terminal, fd, false);
    direct->screen = &direct->terminal;
    direct->owns_terminal = true;
}

void direct_output_char(DirectOutput *direct, char c)
{
    if (direct->screen != nullptr) {
        output_put(direct->screen, &c, 1);
    }
}

void direct_output_flush(DirectOutput *direct)
{
    // A borrowed buffer is left alone here; its owner ends its pass.
    if (direct->owns_terminal) {
        output_flush(&direct->terminal);
    }
}

void direct_output_close(DirectOutput *direct)
{
    if (!direct->owns_terminal) {
        direct->screen = nullptr;
        return;
    }
    output_flush(&direct->terminal);
    ::close(direct->terminal.fd);
    direct->terminal.fd = -1;
    // Cleared so that a second close returns early and closes no descriptor twice.
    direct->owns_terminal = false;
    direct->screen = nullptr;
}
