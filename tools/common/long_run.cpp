/*
 * Carries a run that lasts until it is stopped, its time is up or the board is lost. The caller's
 * loop asks stopped() and board_lost(), waits with wait_until() and finishes through end(), which
 * gives the exit status. A loss, once found, stays in loss_.
 */
#include "tools/common/long_run.h"

#include <unistd.h>

#include <thread>

#include "tools/common/exit_status.h"
#include "tools/common/report.h"

namespace tools_common
{

LongRun::LongRun(LongRunSetup setup)
    : setup_(std::move(setup)), progress_(setup_.progress_every),
      progress_shown_(setup_.progress_every.count() > 0 && isatty(STDERR_FILENO) == 1)
{
    // Built in place, as a StopSignals cannot be copied; the signals are held back from here on.
    if (setup_.stop_signals) {
        stop_.emplace();
    }
}

bool LongRun::stopped() const
{
    return stop_ && stop_->requested();
}

bool LongRun::wait_until(Time when) const
{
    if (stop_) {
        return stop_->wait_until(when);
    }
    std::this_thread::sleep_until(when);
    return true;
}

// An empty loss_ means the board is there. After a loss the check is not called again.
bool LongRun::look()
{
    if (loss_.empty() && setup_.board_check) {
        loss_ = setup_.board_check();
    }
    return !loss_.empty();
}

bool LongRun::board_lost()
{
    if (!loss_.empty()) {
        return true;
    }
    const Time now = std::chrono::steady_clock::now();
    if (now < next_look_) {
        return false;
    }
    // Checks at most once per check_every, however often the loop asks.
    next_look_ = now + setup_.check_every;
    return look();
}

void LongRun::show_progress(const std::function<std::string()> &text)
{
    if (progress_shown_ && progress_.due()) {
        progress_.draw(text());
    }
}

void LongRun::keep_progress(const std::string &last)
{
    if (progress_.drawn()) {
        progress_.draw(last);
        progress_.end();
    }
}

void LongRun::clear_progress()
{
    progress_.clear();
}

int LongRun::end(const std::function<int()> &summary)
{
    clear_progress();
    // Looks once more without regard to next_look_, so a loss since the last check still fails the
    // run instead of giving a summary.
    if (look()) {
        if (setup_.tell_loss) {
            report(loss_);
        }
        return EXIT_FAILED;
    }
    return summary();
}

} // namespace tools_common
