// Raw keyboard mode and an alternate screen for the watch view, undone on
// every way out: destructor, or a terminating signal (the handler restores
// the terminal and re-raises the signal with its default action).
#pragma once

namespace simtool
{

class TerminalGuard
{
  public:
    // Takes over the terminal on fd 0 / fd 1 when they are terminals;
    // otherwise changes nothing and only installs the signal handlers.
    TerminalGuard();
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard &) = delete;
    TerminalGuard &operator=(const TerminalGuard &) = delete;

    bool raw() const;
};

} // namespace simtool
