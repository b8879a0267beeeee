/*
 * Carries out the tool's subcommands, one function each, and returns the exit status. Arguments
 * are parsed before the board is opened, so a bad one is reported without touching the state file.
 * A command then opens its own board, makes its change or takes its reading, and prints the result
 * to standard output, while errors go through report to standard error. Only reset may create a
 * board; the others need an existing one. Following a trace runs until a signal, a failed board
 * check or failed output ends it.
 */
#include "tools/tovrik-sim/commands.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "os/message_text.h"
#include "os/output_check.h"
#include "sim/sim_control.h"
#include "sim/state_file.h"
#include "sim/state_file_repair.h"
#include "sim/temperature_inverse.h"
#include "tools/tovrik-sim/board_units.h"
#include "tools/tovrik-sim/status_format.h"
#include "tools/tovrik-sim/trace_listing.h"
#include "tools/tovrik-sim/value_parse.h"
#include "tools/tovrik-sim/watch_view.h"

namespace simtool
{

using sim::count_for_celsius;
using sim::shown_celsius;
namespace
{

constexpr unsigned QUIET_POLL_US = 2000;
// Against the 2 ms rest between quiet looks, this is about one check in 50 passes.
constexpr auto FILE_CHECK_PERIOD = std::chrono::milliseconds(100);

// Written by the signal handler and read by the follow loop, hence volatile sig_atomic_t.
volatile sig_atomic_t stop_following = 0;
void on_stop(int)
{
    stop_following = 1;
}

// Opens the board named by TOVRIK_SIM_STATE (or the default), or says why not.
bool open_board(sim::SimBoard &board, sim::OpenMode mode)
{
    const sim::SimStatus status = board.open(sim::state_path_from_env(), mode);
    if (status.ok()) {
        return true;
    }
    report(status.message);
    return false;
}

// Reports the parse error itself, so a caller only has to return EXIT_BAD_INPUT on false.
template <typename T> bool parsed(const Parsed<T> &value)
{
    if (!value) {
        report(value.error);
    }
    return static_cast<bool>(value);
}

void print(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
}

std::string volts_text(std::uint16_t word)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f V", count_volts(signed_count(word)));
    return text;
}

} // namespace

// Escapes the message before printing it. Callers can therefore put arguments and paths into it as
// they are.
void report(const std::string &message)
{
    // What the user typed or named may hold a line feed or an escape.
    std::string shown(4 * message.size() + 1, '\0');
    // The buffer has room for four characters a byte and a final NUL; this trims it to the length
    // the escaping returned.
    shown.resize(message_escape(message.c_str(), shown.data(), shown.size()));
    std::fprintf(stderr, "tovrik-sim: %s\n", shown.c_str());
}

int command_status(bool json)
{
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::existing)) {
        return EXIT_STATE_FILE;
    }
    // Both output forms are built from this one snapshot.
    const StatusView view{board.path(), board.snapshot()};
    print(json ? status_json(view) : status_text(view));
    return EXIT_OK;
}

// Without a level it prints the input's present state; with one it sets the input. The number is
// checked first in both cases.
int command_input(const std::string &number, const std::optional<std::string> &level)
{
    const auto input = parse_input_number(number);
    if (!parsed(input)) {
        return EXIT_BAD_INPUT;
    }
    if (!level) {
        sim::SimBoard board;
        if (!open_board(board, sim::OpenMode::existing)) {
            return EXIT_STATE_FILE;
        }
        // Shifts the wanted bit down to bit 0 and masks off the rest: inputs 0x28 with input 3
        // gives 5, and 5 & 1 prints 1.
        std::printf("input %d is %d\n", *input, (board.snapshot().inputs >> *input) & 1u);
        return EXIT_OK;
    }
    const auto on = parse_level(*level);
    if (!parsed(on)) {
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::existing)) {
        return EXIT_STATE_FILE;
    }
    // The number has passed the parser, but the board can still refuse it, which counts as bad
    // input too.
    if (const sim::SimStatus status = board.set_input(static_cast<unsigned>(*input), *on);
        !status.ok()) {
        report(status.message);
        return EXIT_BAD_INPUT;
    }
    std::printf("input %d set to %d\n", *input, *on ? 1 : 0);
    return EXIT_OK;
}

int command_inputs(const std::string &mask)
{
    const auto bits = parse_input_mask(mask);
    if (!parsed(bits)) {
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::existing)) {
        return EXIT_STATE_FILE;
    }
    // Replaces all the inputs at once, so a bit that is 0 in the mask switches its input off.
    board.set_inputs(*bits);
    std::printf("inputs set to 0x%08X (31..0 %s)\n", *bits, bit_row(*bits, DIGITAL_INPUTS).c_str());
    return EXIT_OK;
}

int command_analog(const std::string &channel, const std::string &value)
{
    const auto ch = parse_channel(channel);
    if (!parsed(ch)) {
        return EXIT_BAD_INPUT;
    }
    const auto word = parse_analog_value(value);
    if (!parsed(word)) {
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::existing)) {
        return EXIT_STATE_FILE;
    }
    if (const sim::SimStatus status = board.set_count(static_cast<unsigned>(*ch), *word);
        !status.ok()) {
        report(status.message);
        return EXIT_BAD_INPUT;
    }
    // The word is stored unsigned but shown signed, so 0xFFFF prints as count -1, with the volts
    // worked out from that same signed count.
    std::printf("channel %d set to count %d (%s)", *ch, signed_count(*word),
                volts_text(*word).c_str());
    if (*ch == THERMISTOR_CHANNEL) {
        std::printf(", which shows %.2f degC", shown_celsius(signed_count(*word)));
    }
    std::printf("\n");
    return EXIT_OK;
}

// Sets the thermistor channel through the inverse conversion. Counts are whole numbers, so the
// temperature shown may differ a little from the one asked for; the closing message gives the one
// the chosen count shows.
int command_temp(const std::string &degc)
{
    const auto celsius = parse_celsius(degc);
    if (!parsed(celsius)) {
        return EXIT_BAD_INPUT;
    }
    const auto nearest = count_for_celsius(*celsius);
    if (!nearest) {
        report("temperature " + degc +
               " degC is outside the range the conversion covers (above -40 up to 125)");
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::existing)) {
        return EXIT_STATE_FILE;
    }
    // Keeps the bit pattern of a negative count: -1 is stored as 0xFFFF.
    const auto word = static_cast<std::uint16_t>(nearest->count);
    if (const sim::SimStatus status = board.set_count(THERMISTOR_CHANNEL, word); !status.ok()) {
        report(status.message);
        return EXIT_BAD_INPUT;
    }
    std::printf("channel %d set to count %d (%s), which shows %.2f degC\n", THERMISTOR_CHANNEL,
                nearest->count, volts_text(word).c_str(), nearest->shows);
    return EXIT_OK;
}

int command_watch()
{
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::existing)) {
        return EXIT_STATE_FILE;
    }
    // Filled by the view when it has something to report, and printed only after the view has
    // returned. The exit status is the view's own either way.
    std::string lost;
    const int status = run_watch(board, &lost);
    if (!lost.empty()) {
        report(lost);
    }
    return status;
}

namespace
{

void print_lines(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        std::printf("%s\n", line.c_str());
    }
}

} // namespace

int command_trace(const TraceRequest &request)
{
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::existing)) {
        return EXIT_STATE_FILE;
    }
    // One reader serves both the first listing and the looks that follow.
    TraceReader reader(board, request);
    print_lines(reader.begin());
    if (!request.follow) {
        return EXIT_OK;
    }
    // Sends the first listing out before the wait begins, and ends here if the output has already
    // failed.
    if (!output_flush_checked("tovrik-sim")) {
        return EXIT_OUTPUT_FAILED;
    }
    // Cleared before the handlers go in, so that a signal arriving right after them is not lost.
    stop_following = 0;
    std::signal(SIGINT, on_stop);
    std::signal(SIGTERM, on_stop);
    std::signal(SIGHUP, on_stop);
    // The ring of all accesses holds well under a millisecond of a running
    // console: read it again at once while accesses keep coming, and rest
    // only when the board is quiet.  The relay ring holds ninety-odd
    // transfers, so following it alone can always rest between looks.
    int status = EXIT_OK;
    // Starting at the present time makes the first pass check the file at once.
    auto next_check = std::chrono::steady_clock::now();
    // A signal only sets the flag: the pass under way still prints and flushes its lines, and the
    // status stays EXIT_OK unless that pass fails.
    while (!stop_following) {
        // Now and then, whether the file is still the board being followed.
        if (const auto now = std::chrono::steady_clock::now(); now >= next_check) {
            next_check = now + FILE_CHECK_PERIOD;
            if (const sim::SimStatus whole = board.check(); !whole.ok()) {
                output_flush_checked("tovrik-sim");
                report(whole.message);
                status = EXIT_STATE_FILE;
                break;
            }
        }
        bool busy = false;
        print_lines(reader.look(busy));
        // Flushed on each pass, so that lines appear as they are read and a closed pipe ends the
        // loop.
        if (!output_flush_checked("tovrik-sim")) {
            status = EXIT_OUTPUT_FAILED; // the output failed, or its reader went away
            break;
        }
        if (request.relays_only || !busy) {
            usleep(QUIET_POLL_US);
        }
    }
    // With the default actions back, a later signal ends the program again instead of setting a
    // flag nobody reads.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    return status;
}

int command_fault(const std::string &fault)
{
    sim::Fault chosen = sim::Fault::none;
    if (!sim::parse_fault(fault, &chosen)) {
        report("fault '" + fault + "' is not one of none, no-board, adc-stuck");
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::existing)) {
        return EXIT_STATE_FILE;
    }
    board.set_fault(chosen);
    std::printf("fault set to %s\n", sim::fault_name(chosen));
    return EXIT_OK;
}

// The order matters: a cut file is removed first, then the board is opened or created, then held,
// and only then reset.
int command_reset(bool force)
{
    // A file a cut left behind is no board: a fresh one takes its place.
    const std::string path = sim::state_path_from_env();
    bool removed = false;
    off_t cut_size = 0;
    char message[STATE_FILE_MESSAGE_SIZE];
    if (state_file_remove_cut(path.c_str(), &removed, &cut_size, message, sizeof message) != 0) {
        report(message);
        return EXIT_STATE_FILE;
    }
    if (removed) {
        // This path goes to standard output and so bypasses report; it is escaped here in the same
        // way.
        std::string shown(4 * path.size() + 1, '\0');
        shown.resize(message_escape(path.c_str(), shown.data(), shown.size()));
        std::printf("state file %s was cut to %lld bytes: made anew\n", shown.c_str(),
                    static_cast<long long>(cut_size));
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    // Held for the reset, so that no program starts on a half-reset board.
    if (const sim::SimStatus held = board.hold(); !held.ok() && !force) {
        // Reached only without force. With force a failed hold is passed over and the reset goes
        // ahead while another program may be using the board.
        report("cannot reset: " + held.message +
               "; or reset --force to power the board up under it");
        return EXIT_STATE_FILE;
    }
    board.reset();
    std::printf("board and BIOS data area reset to their power-on state\n");
    return EXIT_OK;
}

} // namespace simtool
