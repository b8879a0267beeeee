// tovrik_open, tovrik_close and tovrik_check: the library's way to claim the
// board and be told why not, or that it went away, where the board
// operations' own claim on first access can only print the reason and end
// the process.
#include <cstdlib>

#include <tovrik.h>

#include "driver/platform/board_claim.h"
#include "os/message_text.h"

namespace
{

bool release_at_exit_registered = false;

void release_at_exit()
{
    board_release();
}

// Copies `reason` into the caller's buffer, cut to size, as one line: a
// control character that came in with a path shows escaped ("\n").
void copy_reason(const char *reason, char *why, std::size_t size)
{
    if (why != nullptr && size > 0) {
        message_escape(reason, why, size);
    }
}

} // namespace

extern "C" int tovrik_open(char *why, size_t size)
{
    char reason[BOARD_CLAIM_MESSAGE_SIZE] = "";
    if (board_claim(reason, sizeof reason) != 0) {
        if (reason[0] == '\0') {
            copy_reason("the board cannot be claimed", why, size);
        } else {
            copy_reason(reason, why, size);
        }
        return -1;
    }
    if (!release_at_exit_registered) {
        release_at_exit_registered = std::atexit(release_at_exit) == 0;
    }
    copy_reason("", why, size);
    return 0;
}

extern "C" void tovrik_close(void)
{
    board_release();
}

extern "C" int tovrik_check(char *why, size_t size)
{
    char reason[BOARD_CLAIM_MESSAGE_SIZE] = "";
    if (board_lost(reason, sizeof reason) == 0) {
        copy_reason("", why, size);
        return 0;
    }
    copy_reason(reason[0] != '\0' ? reason : "the board was lost", why, size);
    return -1;
}
