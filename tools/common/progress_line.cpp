/*
 * Keeps one stderr line current by returning to column one and erasing before each write; drawn_
 * records whether a line stands there to be cleared or ended.
 */
#include "tools/common/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace tools_common
{
namespace
{

// Columns the line leaves free: the cursor's own and "^C".
constexpr std::size_t ECHO_ROOM = 3;

} // namespace

bool ProgressLine::due() const
{
    // After clear() or end() drawn_ is false, so the next rewrite is due at once.
    return !drawn_ || std::chrono::steady_clock::now() - last_ >= every_;
}

void ProgressLine::draw(std::string text)
{
    last_ = std::chrono::steady_clock::now();
    drawn_ = true;
    winsize window{};
    // The width test comes first, as the subtraction would wrap on a tiny window. 80 columns leave
    // 77 bytes; if ioctl fails, the text goes out uncut.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > ECHO_ROOM &&
        text.size() > window.ws_col - ECHO_ROOM) {
        text.resize(window.ws_col - ECHO_ROOM);
    }
    std::fputs(("\r\x1b[K" + text).c_str(), stderr);
    std::fflush(stderr);
}

void ProgressLine::clear()
{
    if (drawn_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

void ProgressLine::end()
{
    if (drawn_) {
        std::fputs("\n", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

} // namespace tools_common
