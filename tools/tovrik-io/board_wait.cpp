#include "board_wait.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <tovrik.h>

#include "stop_signals.h"
#include "tools/common/report.h"
#include "tools/common/tool_text.h"

namespace tovrik_io
{
namespace
{

unsigned long armed_at = 0;
std::optional<SteadyTime> deadline;
bool gave_up = false;

int give_up(long, void *)
{
    if (stop_signals_seen() > armed_at ||
        (deadline && std::chrono::steady_clock::now() >= *deadline)) {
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
    tools_common::report("waiting for the board: held by " + who + state + "; waited " + waited +
                         " so far");
}

} // namespace

void board_waits_install()
{
    tovrik_wait_hooks(give_up, waiting, nullptr);
}

void board_wait_arm()
{
    armed_at = stop_signals_seen();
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

} // namespace tovrik_io
