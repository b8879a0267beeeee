/*
 * Lets a wait for the board end early and tells who holds the board meanwhile. The driver gets two
 * hooks: give_up, which answers whether to stop waiting, and waiting, which describes the holder.
 * Both work on the file-wide state that the board_wait functions set, and board_wait_gave_up tells
 * whether a wait was ended since the last board_wait_arm.
 */
#include "board_wait.h"

#include <chrono>
#include <cstdio>
#include <poll.h>
#include <string>

#include <tovrik.h>

#include "tools/common/report.h"
#include "tools/common/stop_signals.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{
namespace
{

unsigned long armed_at = 0;
std::optional<SteadyTime> deadline;
bool gave_up = false;
int keys_fd = -1;
std::string kept_note;

bool key_waiting()
{
    if (keys_fd < 0) {
        return false;
    }
    pollfd ready{keys_fd, POLLIN, 0};
    // The zero timeout makes this a look that does not block, and the key stays unread. A hangup
    // or an error counts as a key, so a closed terminal ends the wait too.
    return poll(&ready, 1, 0) == 1 && (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Once one wait ended, so does every other until board_wait_arm: the
// operations after it in a sample end at once too.
int give_up(long, void *)
{
    // Compares with the count taken at arming, so earlier stop signals do not matter: armed at 1,
    // the next signal makes 2 and ends the wait.
    if (gave_up || tools_common::stop_signals_seen() > armed_at ||
        (deadline && std::chrono::steady_clock::now() >= *deadline) || key_waiting()) {
        gave_up = true;
        return 1;
    }
    return 0;
}

void waiting(const struct tovrik_holder *holder, long waited_ms, void *)
{
    std::string who = "process " + std::to_string(holder->pid);
    if (holder->name[0] != '\0') {
        who += " (" + tools_common::escaped(holder->name) + ")";
    }
    std::string state;
    switch (holder->state) {
    case TOVRIK_LOCK_STOPPED:
        state = ", which is stopped: it keeps the board until it is continued (fg, kill -CONT)";
        break;
    case TOVRIK_LOCK_ELSEWHERE:
        state = " in another pid namespace, whose state cannot be seen from here";
        break;
    case TOVRIK_LOCK_ENDED:
        state = ", which ended inside an operation";
        break;
    default:
        state = ", which is running";
        break;
    }
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.1f s", static_cast<double>(waited_ms) / 1000.0);
    const std::string note =
        "waiting for the board: held by " + who + state + "; waited " + waited + " so far";
    if (keys_fd >= 0) {
        // The view shows it in its title line, where room is short, and
        // can only once the wait ends.
        static const char *const SHORT[] = {"free", "running", "stopped",
                                            "in another pid namespace", "ended"};
        // SHORT is indexed by the driver's state number, so its order must follow those numbers; a
        // state outside them reads "held".
        kept_note = "held by " + std::to_string(holder->pid) +
                    (holder->name[0] != '\0' ? " (" + tools_common::escaped(holder->name) + ")"
                                             : std::string()) +
                    ", " +
                    (holder->state >= 0 && holder->state <= TOVRIK_LOCK_ENDED ? SHORT[holder->state]
                                                                              : "held");
        // Makes the next call of give_up end the wait, so that the view gets to show the note.
        gave_up = true;
        return;
    }
    tools_common::report(note);
}

} // namespace

void board_waits_install()
{
    tovrik_wait_hooks(give_up, waiting, nullptr);
}

void board_wait_arm()
{
    armed_at = tools_common::stop_signals_seen();
    // The deadline is not cleared here: one that has passed ends the next wait at its first check.
    gave_up = false;
}

void board_wait_deadline(std::optional<SteadyTime> when)
{
    deadline = when;
}

bool board_wait_gave_up()
{
    return gave_up;
}

void board_wait_keys(int fd)
{
    keys_fd = fd;
}

std::string board_wait_note()
{
    std::string note;
    // Hands the note out once; a further call gives an empty one until another wait leaves its
    // own.
    note.swap(kept_note);
    return note;
}

} // namespace tovrik_io
