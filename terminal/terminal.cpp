#include "terminal/terminal.h"

#include <cstdlib>

namespace
{

bool exit_hook_registered = false;

// A program that leaves through exit() while it has the terminal gives it
// back too.
void stop_at_exit()
{
    terminal_stop();
}

} // namespace

bool terminal_start(const TerminalSetup *setup)
{
    terminal_mode_screen_texts(setup->screen_fd, setup->on_enter, setup->on_leave);
    signal_guard_install();
    const bool taken = setup->keys == TerminalKeys::raw
                           ? terminal_mode_enter_raw(setup->keyboard_fd)
                           : terminal_mode_enter_keys(setup->keyboard_fd);
    if (!taken) {
        signal_guard_remove();
    } else if (!exit_hook_registered) {
        exit_hook_registered = std::atexit(stop_at_exit) == 0;
    }
    return taken;
}

void terminal_stop(void)
{
    terminal_mode_restore();
    signal_guard_remove();
}
