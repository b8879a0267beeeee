// The C calls of tovrik_sim.h over sim::SimBoard, with tovrik-sim's checks
// and words, so that a script setting the board gets the panel's answers,
// and the library's error convention (os/errno_result.h): -1 or NULL with
// errno, errno untouched on success.
#include <tovrik_sim.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "board/board_facts.h"
#include "os/errno_result.h"
#include "os/message_text.h"
#include "sim/relay_transfer.h"
#include "sim/sim_control.h"
#include "sim/temperature_inverse.h"

// Backs a C handle with one simulated board, which lives from tovrik_sim_open to tovrik_sim_close.
// Setters that can refuse check their arguments first, while these are still long or double, and
// only then narrow them for the board. Voltages and temperatures are turned into a signed count
// and stored through tovrik_sim_set_count, so all three share its channel check and its way of
// answering. Relay history is read by number: tovrik_sim_relay_mark gives a starting point, and
// tovrik_sim_relay_transfers decodes from there and moves it on.
struct tovrik_sim {
    sim::SimBoard board;
};

namespace
{

// Together the two limits let a script give a word in either form: -1 and 65535 both pass and
// store the same 0xFFFF.
constexpr long LOWEST_WORD = -32768;  // a signed count
constexpr long HIGHEST_WORD = 0xFFFF; // the 16-bit word itself

// A number as a script would have typed it: the shortest text that reads back
// as the same double ("2.5", "50").
std::string shortest(double value)
{
    // The shortest form of a double needs at most 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, hence the string is built from the two pointers.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

// A SimBoard call's answer as this library's: 0 with errno as the caller had
// it, or the refusal.
int answer(const sim::SimStatus &status, int caller_errno, char *why, std::size_t size)
{
    if (!status.ok()) {
        // The board's message goes in as an argument, not as the format, so a percent sign in it
        // stays plain text.
        return errno_failure(message_fail(status.code, why, size, "%s", status.message.c_str()));
    }
    // The board's work may change errno even when it succeeds, so the value taken at the caller's
    // entry goes back.
    errno = caller_errno;
    return 0;
}

int bad_channel(long channel, char *why, std::size_t size)
{
    return errno_failure(message_fail(EINVAL, why, size, "channel %ld is out of range 0..%d",
                                      channel, ANALOG_CHANNELS - 1));
}

bool channel_ok(long channel)
{
    // Tested as a long, before the cast to unsigned: -1 would otherwise become a huge channel
    // number.
    return channel >= 0 && channel < ANALOG_CHANNELS;
}

} // namespace

extern "C" tovrik_sim *tovrik_sim_open(const char *path, char *why, size_t size)
{
    const int caller_errno = errno;
    // Failure has to come back as a null pointer here, since a C caller cannot catch
    // std::bad_alloc.
    auto *sim = new (std::nothrow) tovrik_sim;
    if (sim == nullptr) {
        errno_failure(
            message_fail(ENOMEM, why, size, "no memory for the simulated board's control"));
        return nullptr;
    }
    // Only a null path selects the environment's choice; an empty string is handed on as given.
    const std::string file = path != nullptr ? std::string(path) : sim::state_path_from_env();
    const sim::SimStatus status = sim->board.open(file, sim::OpenMode::create);
    if (answer(status, caller_errno, why, size) != 0) {
        delete sim;
        return nullptr;
    }
    return sim;
}

extern "C" void tovrik_sim_close(tovrik_sim *sim)
{
    delete sim;
}

extern "C" int tovrik_sim_set_input(tovrik_sim *sim, long input, int level, char *why, size_t size)
{
    const int caller_errno = errno;
    if (input < 0 || input >= DIGITAL_INPUTS) {
        return errno_failure(message_fail(EINVAL, why, size,
                                          "input number %ld is out of range 0..%d", input,
                                          DIGITAL_INPUTS - 1));
    }
    // Every nonzero level counts as on, so 2 sets the input just as 1 does.
    return answer(sim->board.set_input(static_cast<unsigned>(input), level != 0), caller_errno, why,
                  size);
}

extern "C" void tovrik_sim_set_inputs(tovrik_sim *sim, uint32_t bits)
{
    sim->board.set_inputs(bits);
}

extern "C" uint32_t tovrik_sim_inputs(tovrik_sim *sim)
{
    return sim->board.snapshot().inputs;
}

extern "C" int tovrik_sim_set_count(tovrik_sim *sim, long channel, long count, char *why,
                                    size_t size)
{
    const int caller_errno = errno;
    if (!channel_ok(channel)) {
        return bad_channel(channel, why, size);
    }
    if (count < LOWEST_WORD || count > HIGHEST_WORD) {
        return errno_failure(message_fail(EINVAL, why, size, "count %ld does not fit %s", count,
                                          sim::ANALOG_VALUE_WORDS));
    }
    return answer(
        sim->board.set_count(static_cast<unsigned>(channel), static_cast<std::uint16_t>(count)),
        caller_errno, why, size);
}

extern "C" int tovrik_sim_set_volts(tovrik_sim *sim, long channel, double volts, int16_t *count,
                                    char *why, size_t size)
{
    if (!channel_ok(channel)) {
        return bad_channel(channel, why, size);
    }
    if (!std::isfinite(volts)) {
        return errno_failure(message_fail(
            EINVAL, why, size, "voltage '%sV' is not a number of volts", shortest(volts).c_str()));
    }
    // Rounded before the range test, so a voltage worth 32767.4 counts still fits as 32767. Halves
    // go away from zero.
    const double counts = std::round(volts * static_cast<double>(COUNTS_PER_VOLT));
    // Compared as double, because casting a value outside int16_t would be undefined. The top is
    // 32767 rather than HIGHEST_WORD: a larger word would read back as a negative voltage.
    if (counts < LOWEST_WORD || counts > 32767) {
        return errno_failure(message_fail(EINVAL, why, size, "voltage '%sV' does not fit %s",
                                          shortest(volts).c_str(), sim::volts_span().c_str()));
    }
    const auto word = static_cast<std::int16_t>(counts);
    // Filled in before the board is asked, so it holds the count even if the store is then
    // refused.
    if (count != nullptr) {
        *count = word;
    }
    return tovrik_sim_set_count(sim, channel, word, why, size);
}

extern "C" int tovrik_sim_set_celsius(tovrik_sim *sim, double degc, int16_t *count, double *shows,
                                      char *why, size_t size)
{
    // count_for_celsius would turn NaN and infinities away too, but then the message would speak
    // of the range.
    if (!std::isfinite(degc)) {
        return errno_failure(message_fail(
            EINVAL, why, size, "temperature '%s' is not a number of degC", shortest(degc).c_str()));
    }
    const auto nearest = sim::count_for_celsius(degc);
    if (!nearest) {
        return errno_failure(message_fail(
            EINVAL, why, size,
            "temperature %s degC is outside the range the conversion covers (above -40 "
            "up to 125)",
            shortest(degc).c_str()));
    }
    if (count != nullptr) {
        *count = nearest->count;
    }
    // Counts are discrete, so this can differ slightly from degc; it is what the chosen count
    // converts back to.
    if (shows != nullptr) {
        *shows = nearest->shows;
    }
    return tovrik_sim_set_count(sim, THERMISTOR_CHANNEL, nearest->count, why, size);
}

extern "C" int tovrik_sim_set_fault(tovrik_sim *sim, const char *fault, char *why, size_t size)
{
    sim::Fault chosen = sim::Fault::none;
    // The null test comes first, so parse_fault never sees a null pointer. Passing "none" clears a
    // fault.
    if (fault == nullptr || !sim::parse_fault(fault, &chosen)) {
        return errno_failure(message_fail(EINVAL, why, size,
                                          "fault '%s' is not one of none, no-board, adc-stuck",
                                          fault != nullptr ? fault : ""));
    }
    sim->board.set_fault(chosen);
    return 0;
}

extern "C" uint32_t tovrik_sim_latched_relays(tovrik_sim *sim)
{
    return sim->board.snapshot().relay_outputs;
}

// Taken before an action and passed as *from afterwards, the mark limits the decoding to writes
// made since.
extern "C" uint64_t tovrik_sim_relay_mark(tovrik_sim *sim)
{
    // A read of the whole ring ends at the number the next write will get.
    return sim->board.relay_trace_from(1).next;
}

extern "C" size_t tovrik_sim_relay_transfers(tovrik_sim *sim, uint64_t *from,
                                             struct tovrik_sim_transfer *out, size_t max)
{
    const sim::TraceRead read = sim->board.relay_trace_from(*from);
    // Starts fresh on each call; nothing decoded carries over, which is why *from must stay ahead
    // of an unfinished transfer.
    sim::RelayTransferDecoder decoder;
    if (read.missed > 0) {
        decoder.note_gap();
    }
    // Write i of the read is relay write number first + i.
    const std::uint64_t first = *from + read.missed;
    std::size_t found = 0;
    // Stopping at max leaves the remaining transfers for the next call, as *from has not passed
    // them.
    for (std::size_t i = 0; i < read.entries.size() && found < max; ++i) {
        const auto transfer = decoder.feed(read.entries[i]);
        if (!transfer) {
            continue;
        }
        // *from moves only when a transfer is complete. With *from 10 and 3 writes missed, entry 0
        // is write 13; a transfer completed at entry 4 sets *from to 18. Writes after the last
        // transfer are read again next time, and with no transfer found *from keeps its value.
        out[found++] = {transfer->relays_on, transfer->relays_known,
                        static_cast<std::int32_t>(transfer->writes),
                        static_cast<std::int32_t>(transfer->departures.size())};
        *from = first + i + 1;
    }
    return found;
}

extern "C" int tovrik_sim_reset(tovrik_sim *sim, int force, char *why, size_t size)
{
    // Refused under running programs, whose relays would go off under them,
    // in the panel's words; the reset itself runs between two of their
    // operations.
    const int caller_errno = errno;
    const sim::Snapshot now = sim->board.snapshot();
    // A nonzero force skips this check and resets under the running programs.
    if (!now.users.empty() && force == 0) {
        std::string users;
        for (const auto &user : now.users) {
            // Builds a list such as "12 (a), 34 (b)"; the separator is left out while the string
            // is still empty.
            users += (users.empty() ? "" : ", ") + std::to_string(user.pid) + " (" +
                     std::string(user.name) + ")";
        }
        return errno_failure(message_fail(
            EBUSY, why, size,
            "cannot reset: the simulated board is used by %s (state file %s); end them "
            "first",
            users.c_str(), sim->board.path().c_str()));
    }
    sim->board.reset();
    errno = caller_errno; // the look at the users' processes may have set it
    return 0;
}
