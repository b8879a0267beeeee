/*
 * Links the signal side to the drawing loop through one flag for the whole process: the SIGWINCH
 * handler sets it by way of terminal_repaint_request, and terminal_repaint_wanted reads and clears
 * it in one step. Following and unfollowing swap the handler in and out around that.
 */
#include "terminal/terminal_window.h"

#include <atomic>
#include <csignal>
#include <sys/ioctl.h>

namespace
{

// Lock-free, so the signal handler may set it and exchange() never loses a
// request that arrives between the test and the clear.
std::atomic<bool> repaint_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction previous_action;
bool following = false;

void on_window_change(int)
{
    terminal_repaint_request();
}

} // namespace

bool terminal_size(int fd, TerminalSize *size)
{
    winsize window{};
    if (::ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
        return false;
    }
    size->rows = window.ws_row;
    size->columns = window.ws_col;
    return true;
}

void terminal_window_follow(void)
{
    if (following) {
        return;
    }
    struct sigaction handler {
    };
    handler.sa_handler = on_window_change;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    // Stays false when the handler could not be installed, so unfollow then puts nothing back and
    // a later follow tries again.
    following = ::sigaction(SIGWINCH, &handler, &previous_action) == 0;
}

void terminal_window_unfollow(void)
{
    if (!following) {
        return;
    }
    ::sigaction(SIGWINCH, &previous_action, nullptr);
    following = false;
}

void terminal_repaint_request(void)
{
    repaint_flag.store(true);
}

bool terminal_repaint_wanted(void)
{
    // Three requests before this call give one true, then false.
    return repaint_flag.exchange(false);
}
