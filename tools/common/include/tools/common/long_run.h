// The shape of a command that goes on until it is told to end (tovrik-sim
// play, bench, trace --follow and watch; tovrik-io log, monitor and watch):
//
//   stop signals  Ctrl-C, SIGTERM and SIGHUP end the run as a finished one
//                 (stop_signals.h), from the moment the LongRun is made: the
//                 commands make it before they open the board.  The live
//                 views take none: their signals are the terminal library's,
//                 which puts the terminal back and ends the program as the
//                 signal would.
//   progress      one line on stderr rewritten in place (progress_line.h),
//                 only when stderr is a terminal; at the end left standing
//                 with the run's last state, or cleared.
//   board loss    the board's file cut short, removed or replaced while in
//                 use, or the driver's board lost: looked at when a look is
//                 due, and once more at the end.  The run stops at it, since
//                 what it would set or show is no longer the board's.
//   the end       a lost board is told in one line and fails the run, in
//                 place of the summary; else the summary says what the run
//                 did and gives the status.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tools/common/progress_line.h"
#include "tools/common/stop_signals.h"

namespace tools_common
{

struct LongRunSetup {
    bool stop_signals = true; // false: the live views (see above)
    // "" while the board is whole, else why not, as one line; none: the run
    // has no board to lose.
    std::function<std::string()> board_check = {};
    // Between two looks at the board; 0: every look asked for is taken.
    std::chrono::milliseconds check_every{0};
    // False where the tool itself tells a lost board after every command
    // (tovrik-io); the run still fails.
    bool tell_loss = true;
    // Between two rewrites of the progress line; 0: no progress line.
    std::chrono::milliseconds progress_every{0};
};

class LongRun
{
  public:
    using Time = StopSignals::Time;

    explicit LongRun(LongRunSetup setup);
    LongRun(const LongRun &) = delete;
    LongRun &operator=(const LongRun &) = delete;

    // The run's stop signals (only with setup.stop_signals).
    const StopSignals &stop_signals() const { return *stop_; }
    // True once a stop signal came.
    bool stopped() const;
    // Waits until `when`; false when a stop signal came.
    bool wait_until(Time when) const;

    // Looks at the board when a look is due (the first at once); true once
    // it was found lost, and from then on.
    bool board_lost();
    // Why the board was lost; empty while it is not.
    const std::string &loss() const { return loss_; }

    // Whether the run shows a progress line.
    bool progress_shown() const { return progress_shown_; }
    // Rewrites the progress line with `text()` when a rewrite is due.
    void show_progress(const std::function<std::string()> &text);
    // Leaves the progress line standing with `last`, when one was drawn.
    void keep_progress(const std::string &last);
    // Erases the progress line, when one was drawn.
    void clear_progress();

    // Ends the run: the board looked at once more; when it was lost, the
    // loss told (unless the tool tells it) and EXIT_FAILED, with no summary;
    // else what `summary` prints and returns.  The progress line is cleared
    // unless it was kept.
    int end(const std::function<int()> &summary);

  private:
    bool look();

    LongRunSetup setup_;
    std::optional<StopSignals> stop_;
    Time next_look_{};
    std::string loss_;
    ProgressLine progress_;
    bool progress_shown_ = false;
};

} // namespace tools_common
