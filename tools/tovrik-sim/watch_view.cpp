#include "watch_view.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

#include "commands/commands.h"
#include "os/output_check.h"
#include "status_format.h"
#include "terminal/terminal.h"
#include "tools/common/live_keys.h"
#include "tools/common/tool_text.h"
#include "trace_decode.h"

namespace tovrik_sim
{
namespace
{

constexpr int REDRAW_POLL_MS = 50;

// The view on the alternate screen with the cursor hidden, and the shell's
// screen back afterwards.
constexpr char ENTER_SCREEN[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
constexpr char LEAVE_SCREEN[] = "\x1b[?25h\x1b[?1049l";

// The terminal as found on every way out of the view, a thrown error included
// (signals are the terminal library's).
struct TerminalGivenBack {
    ~TerminalGivenBack()
    {
        terminal_window_unfollow();
        terminal_stop();
    }
};

std::string format(const char *pattern, auto... args)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// False when the output failed (reported on stderr).
bool write_text(const std::string &text)
{
    if (write_all(STDOUT_FILENO, text.data(), text.size())) {
        return true;
    }
    output_report_failure("tovrik-sim", errno);
    return false;
}

// Each line cleared to its end, then everything below it: a shorter redraw
// leaves nothing of the one before.
std::string in_place(const std::string &screen)
{
    std::string out = "\x1b[H";
    for (const char c : screen) {
        if (c == '\n') {
            out += "\x1b[K";
        }
        out += c;
    }
    return out + "\x1b[J";
}

// True when a key asks to quit (q or Q) or the keyboard went away.
bool quit_key_waiting()
{
    struct pollfd keyboard = {STDIN_FILENO, POLLIN, 0};
    if (poll(&keyboard, 1, REDRAW_POLL_MS) <= 0) {
        return false;
    }
    char bytes[64];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0) {
        // EIO from a terminal whose other side is gone: poll would report it
        // ready at once for ever, so the view ends rather than spin.
        return errno != EINTR && errno != EAGAIN;
    }
    if (n == 0) {
        return true;
    }
    const auto keys = tools_common::decode_live_keys({bytes, static_cast<std::size_t>(n)});
    return std::any_of(keys.begin(), keys.end(), tools_common::is_quit_key);
}

} // namespace

int rows_needed(const std::string &screen, int columns)
{
    int rows = 1; // the cursor's row after the last line end
    std::size_t start = 0;
    for (std::size_t end = screen.find('\n'); end != std::string::npos;
         start = end + 1, end = screen.find('\n', start)) {
        const auto length = static_cast<int>(end - start);
        rows += length == 0 ? 1 : (length + columns - 1) / columns;
    }
    return rows;
}

std::string too_small_screen(int columns, int rows_needed, int rows)
{
    return tools_common::window_too_small(columns, rows, columns, rows_needed) + "\n";
}

std::string watch_screen(const std::string &state_path, const sim::Snapshot &board)
{
    std::string out = "tovrik-sim watch  " + state_path + "  (q or Ctrl-C quits)\n";
    out += "used by " + tools_common::users_text(users_shown(board), 56);
    out += std::string("   fault ") + sim::fault_name(board.fault) + "\n\n";
    out += "inputs  31..0  " + bit_row(board.inputs, DIGITAL_INPUTS) + "\n";
    out += "relays  19..0  " + bit_row(board.relay_outputs, RELAY_COUNT) +
           "  latched on: " + relay_list(board.relay_outputs) + "\n\n";
    return out + channel_table(board);
}

int run_watch(sim::SimBoard &board, tools_common::LongRun &run)
{
    // Keys as typed, unechoed; Ctrl-C and Ctrl-\ still signal.
    const TerminalSetup setup{STDIN_FILENO, TerminalKeys::keys_with_signals, STDOUT_FILENO,
                              ENTER_SCREEN, LEAVE_SCREEN};
    const TerminalGivenBack given_back;
    const bool raw = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && terminal_start(&setup);
    if (raw) {
        terminal_window_follow();
    }
    std::string shown;
    for (;;) {
        if (terminal_repaint_wanted()) {
            shown.clear(); // the window changed: a line may have wrapped or gone
        }
        const sim::Snapshot now = board.snapshot();
        // A file cut short, removed or replaced: the view of it would be a
        // lie (or, cut short, zeros).  The run's end says so once the
        // terminal is back.
        if (run.board_lost()) {
            return EXIT_STATE_FILE;
        }
        std::string screen = watch_screen(board.path(), now);
        // Rows that do not fit would scroll the title away: say so instead.
        TerminalSize window{};
        if (raw && terminal_size(STDOUT_FILENO, &window)) {
            const int needed = rows_needed(screen, window.columns);
            if (needed > window.rows) {
                screen = too_small_screen(window.columns, needed, window.rows);
            }
        }
        if (screen != shown) {
            if (!write_text(in_place(screen))) {
                return EXIT_OUTPUT_FAILED;
            }
            shown = screen;
        }
        if (raw) {
            if (quit_key_waiting()) {
                return 0;
            }
        } else {
            usleep(REDRAW_POLL_MS * 1000);
        }
    }
}

} // namespace tovrik_sim
