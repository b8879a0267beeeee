// tovrik_input, tovrik_inputs and tovrik_channels: the input reads for a
// caller that pays for every call into the library (a script through an
// interpreter's foreign-function layer), each with the lost-board check
// that tovrik_check would be a second call for.  The port traffic is the
// single operations' own, in their order; nothing is cached or combined.
// A call takes the board-wide lock once for all its reads: no other
// program's access comes between them, and the word is one moment's.
#include <cerrno>

#include <tovrik.h>

#include "cores.h"
#include "driver/platform/board_claim.h"
#include "driver/platform/board_sharing.h"
#include "os/errno_result.h"

namespace
{

// `result` while the board is there, else -1 with errno ESTALE (the reason
// is tovrik_check's to give); errno as the caller had it otherwise, however
// the claim on first access left it.
int unless_lost(int result, int caller_errno)
{
    const int code = board_lost(nullptr, 0);
    if (code != 0) {
        return errno_failure(code);
    }
    errno = caller_errno;
    return result;
}

} // namespace

extern "C" int tovrik_input(uint16_t input)
{
    const int caller_errno = errno;
    if (!board_lock()) {
        return errno_failure(ECANCELED); // the program gave up waiting for the board
    }
    const int level = digital_in_locked(input);
    board_unlock();
    return unless_lost(level, caller_errno);
}

extern "C" int tovrik_inputs(uint32_t *word)
{
    const int caller_errno = errno;
    std::uint32_t bits = 0;
    if (!board_lock()) {
        *word = 0;
        return errno_failure(ECANCELED);
    }
    for (unsigned n = 0; n < DIGITAL_INPUTS; ++n) {
        bits |= static_cast<std::uint32_t>(digital_in_locked(static_cast<std::uint16_t>(n))) << n;
    }
    board_unlock();
    *word = bits;
    return unless_lost(0, caller_errno);
}

extern "C" int tovrik_channels(uint16_t counts[ANALOG_CHANNELS])
{
    const int caller_errno = errno;
    if (!board_lock()) {
        for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
            counts[channel] = 0;
        }
        return errno_failure(ECANCELED);
    }
    for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
        counts[channel] = analog_in_locked(static_cast<std::uint16_t>(channel));
    }
    board_unlock();
    return unless_lost(0, caller_errno);
}
