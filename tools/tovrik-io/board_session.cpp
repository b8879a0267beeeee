/*
 * Holds the driver's claim on the board from the first successful open until the session is
 * destroyed; held_ keeps the close paired with an open that worked.
 */
#include "board_session.h"

#include "os/message_text.h"

#include <tovrik.h>

#include "board_wait.h"
#include "tool_output.h"

namespace tovrik_io
{

BoardSession::~BoardSession()
{
    if (held_) {
        tovrik_close();
    }
}

bool BoardSession::try_open(BoardSetup setup)
{
    if (held_) {
        // With the claim already held, setup is not looked at and io_init does not run.
        return true;
    }
    // The hooks go in first, so that they are in place if tovrik_open has to wait.
    board_waits_install();
    char why[MESSAGE_SIZE] = "";
    if (tovrik_open(why, sizeof why) != 0) {
        refusal_ = why;
        return false;
    }
    held_ = true;
    if (setup == BoardSetup::settled) {
        io_init(0);
    }
    return true;
}

bool BoardSession::relays_free() const
{
    char why[MESSAGE_SIZE] = "";
    if (tovrik_control_holder(why, sizeof why) != 0) {
        report(why);
        return false;
    }
    return true;
}

bool BoardSession::open(BoardSetup setup)
{
    if (try_open(setup)) {
        return true;
    }
    report(refusal_);
    return false;
}

std::string board_lost_reason()
{
    char why[8192] = "";
    if (tovrik_check(why, sizeof why) == 0) {
        return "";
    }
    return why;
}

} // namespace tovrik_io
