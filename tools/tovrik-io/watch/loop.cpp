#include "watch/loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <tovrik.h>

#include "board_sample.h"
#include "board_wait.h"
#include "terminal/terminal.h"
#include "tool_output.h"
#include "tools/common/board_users.h"
#include "tools/common/live_keys.h"
#include "watch/entry.h"
#include "watch/marks.h"
#include "watch/paint.h"
#include "watch/view.h"

namespace tovrik_io
{
namespace
{

// The board is sampled this many times a redraw period, so that a change
// at rest is seen within a quarter of the period and drawn at once.
constexpr int SAMPLES_PER_REDRAW = 4;

// The alternate screen, with the cursor hidden: the view draws its own
// cursor on the command line, and the painter moves the real one freely.
constexpr const char *ENTER_VIEW = "\x1b[?1049h\x1b[?25l";
constexpr const char *LEAVE_VIEW = "\x1b[?25h\x1b[?1049l";

// The screen's output: a descriptor of its own for the terminal, open
// without blocking, so that a slow link holds back only the view's output
// and never its keys or its samples.  The descriptor's flags are its own:
// standard output's stay as the shell left them.  Where the terminal
// cannot be opened again, standard output is used, and a write waits.
class ScreenOutput
{
  public:
    ScreenOutput()
    {
        const char *name = ttyname(STDOUT_FILENO);
        if (name != nullptr) {
            fd_ = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
        own_ = fd_ >= 0;
        if (!own_) {
            fd_ = STDOUT_FILENO;
        }
    }
    ~ScreenOutput()
    {
        if (own_) {
            close(fd_);
        }
    }
    ScreenOutput(const ScreenOutput &) = delete;
    ScreenOutput &operator=(const ScreenOutput &) = delete;

    int fd() const { return fd_; }
    bool busy() const { return sent_ < pending_.size(); }

    // Takes one frame's bytes; only when the last one is gone.
    void take(std::string bytes)
    {
        pending_ = std::move(bytes);
        sent_ = 0;
    }

    // Sends what the terminal takes now; false when it is gone.
    bool send()
    {
        while (busy()) {
            const ssize_t wrote = write(fd_, pending_.data() + sent_, pending_.size() - sent_);
            if (wrote > 0) {
                sent_ += static_cast<std::size_t>(wrote);
            } else if (wrote < 0 && errno == EINTR) {
                continue;
            } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;
            } else {
                return false;
            }
        }
        return true;
    }

  private:
    int fd_ = -1;
    bool own_ = false;
    std::string pending_;
    std::size_t sent_ = 0;
};

TerminalSize screen_size()
{
    TerminalSize size{VIEW_ROWS, VIEW_COLUMNS};
    terminal_size(STDOUT_FILENO, &size);
    return size;
}

int poll_timeout(WatchClock::time_point now, WatchClock::time_point next)
{
    if (next <= now) {
        return 0;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
    return static_cast<int>(wait.count());
}

// The programs using the board change seldom, and listing them reads /proc:
// looked at twice a second, not at every sample.
constexpr int USERS_EVERY_MS = 500;

// The programs using the board, this one among them.
std::vector<tools_common::UserShown> board_users()
{
    std::vector<tovrik_user> listed(64);
    const std::size_t count = tovrik_users(listed.data(), listed.size());
    std::vector<tools_common::UserShown> users;
    for (std::size_t i = 0; i < count && i < listed.size(); ++i) {
        users.push_back({listed[i].pid, listed[i].name});
    }
    return users;
}

void run_command(const RelayCommand &command)
{
    if (command.set) {
        relay_set(command.relay);
    }
    if (command.clear) {
        relay_clear(command.relay);
    }
}

class WatchRun
{
  public:
    WatchRun(const WatchSettings &settings, tools_common::LongRun &long_run)
        : settings_(settings), long_run_(long_run),
          redraw_period_(std::chrono::duration_cast<WatchClock::duration>(std::chrono::seconds(1)) /
                         settings.rate),
          sample_period_(redraw_period_ / SAMPLES_PER_REDRAW), size_(screen_size())
    {
    }

    void run()
    {
        next_sample_ = WatchClock::now();
        paint_allowed_ = next_sample_;
        while (!done_) {
            WatchClock::time_point wake = next_sample_;
            if (dirty_ && !output_.busy()) {
                wake = std::min(wake, paint_allowed_);
            }
            pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0},
                               {output_.fd(), static_cast<short>(output_.busy() ? POLLOUT : 0), 0}};
            if (poll(ready, 2, poll_timeout(WatchClock::now(), wake)) < 0 && errno != EINTR) {
                return;
            }
            if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                read_keys();
            }
            if (output_.busy() && !output_.send()) {
                return;
            }
            if (terminal_repaint_wanted()) {
                size_ = screen_size();
                painter_.forget();
                dirty_ = true;
            }
            const WatchClock::time_point now = WatchClock::now();
            const bool sample_due = now >= next_sample_;
            if (!done_ && (sample_due || paint_due(now))) {
                step(now);
            }
            if (sample_due) {
                // Samples keep their pace; late ones are not caught up with a
                // burst.
                next_sample_ += sample_period_;
                if (next_sample_ <= now) {
                    next_sample_ = now + sample_period_;
                }
            }
        }
    }

  private:
    bool paint_due(WatchClock::time_point now) const
    {
        return dirty_ && !output_.busy() && now >= paint_allowed_;
    }

    void read_keys()
    {
        char bytes[256];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (got <= 0) { // the keyboard is gone
            done_ = true;
            return;
        }
        for (const EntryKey &key :
             tools_common::decode_live_keys({bytes, static_cast<std::size_t>(got)})) {
            if (tools_common::is_quit_key(key)) {
                done_ = true;
                return;
            }
            if (const auto command = entry_.key(key)) {
                char why[512] = "";
                if (tovrik_control_holder(why, sizeof why) != 0) {
                    entry_.refused(why);
                } else {
                    run_command(*command);
                }
            }
            dirty_ = true;
        }
    }

    // One sample; the screen from it is painted when it differs from the
    // one shown, the redraw rate allows, and the terminal has taken the
    // last paint.
    void step(WatchClock::time_point now)
    {
        BoardSample sample = read_sample();
        if (long_run_.board_lost()) {
            done_ = true; // the view ends; the run then says why
            return;
        }
        if (board_wait_gave_up()) {
            // A key came while another program held the board: the sample
            // says nothing, so the last one stays on the screen, and the
            // key is read next.
            board_wait_arm();
            sample = last_sample_;
        } else {
            last_sample_ = sample;
        }
        if (const std::string note = board_wait_note(); !note.empty()) {
            held_ = note; // until the next look at the users
            users_due_ = now + std::chrono::milliseconds(USERS_EVERY_MS);
        }
        marks_.update(sample, now);
        if (now >= users_due_) {
            users_ = board_users();
            held_.clear();
            users_due_ = now + std::chrono::milliseconds(USERS_EVERY_MS);
        }
        const WatchFrame shown{sample, marks_.at(now), entry_, settings_.title,
                               users_, settings_.rate, held_};
        const ScreenGrid wanted = compose_view(shown, size_.rows, size_.columns);
        dirty_ = painter_.differs(wanted);
        if (!paint_due(now)) {
            return;
        }
        output_.take(painter_.paint(wanted));
        dirty_ = false;
        paint_allowed_ = now + redraw_period_;
        if (!output_.send()) {
            done_ = true;
        }
    }

    const WatchSettings &settings_;
    tools_common::LongRun &long_run_;
    const WatchClock::duration redraw_period_;
    const WatchClock::duration sample_period_;
    TerminalSize size_;
    ScreenOutput output_;
    ScreenPainter painter_;
    RelayEntry entry_;
    ChangeMarks marks_;
    WatchClock::time_point next_sample_;
    WatchClock::time_point paint_allowed_;
    WatchClock::time_point users_due_{};
    std::vector<tools_common::UserShown> users_;
    std::string held_; // who holds the board, while a wait for it gave up
    BoardSample last_sample_{};
    bool dirty_ = true; // the screen wanted may differ from the one shown
    bool done_ = false;
};

} // namespace

int run_watch_view(const WatchSettings &settings, tools_common::LongRun &long_run)
{
    const TerminalSetup setup{STDIN_FILENO, TerminalKeys::keys_with_signals, STDOUT_FILENO,
                              ENTER_VIEW, LEAVE_VIEW};
    if (!terminal_start(&setup)) {
        report("watch needs a terminal: its input and output must be one");
        return EXIT_FAILED;
    }
    terminal_window_follow();
    // A wait for the board ends at a key, and says who holds it in the
    // view's title line, not on stderr under the view.
    board_wait_keys(STDIN_FILENO);
    {
        WatchRun run(settings, long_run);
        run.run();
    }
    board_wait_keys(-1);
    terminal_window_unfollow();
    terminal_stop();
    return EXIT_OK;
}

} // namespace tovrik_io
