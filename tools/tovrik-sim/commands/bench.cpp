// bench: the simulated unit under test, answering the relays as the bench
// file's simulate part says, until Ctrl-C.  It does not hold the board: it
// changes inputs and channels as the panel's other commands do, beside the
// console and the programs under test.
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#include "bench_marker.h"
#include "commands/commands.h"
#include "commands/support.h"
#include "sim/sim_control.h"
#include "tools/common/bench/bench_file.h"
#include "tools/common/tool_text.h"
#include "unit_model.h"

namespace tovrik_sim
{
namespace
{

// How often the latched relays are looked at: the answer comes at most this
// much after its delay (plus the time to wake).
constexpr Micros LOOK_EVERY{200};
// How long before a due change the loop stops sleeping.
constexpr Micros SPIN_BEFORE{2000};
// How often the state file is checked for a cut, removal or replacement.
constexpr std::chrono::milliseconds FILE_CHECK_EVERY{250};

volatile std::sig_atomic_t stop_signal = 0;

void on_stop(int signal)
{
    stop_signal = signal;
}

// Ctrl-C, SIGTERM and a hang-up end the run; no SA_RESTART, so a sleep
// ends at once.
void catch_stops()
{
    struct sigaction action {
    };
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

void sleep_for(Micros span)
{
    if (span.count() <= 0) {
        return;
    }
    const timespec wait{static_cast<time_t>(span.count() / 1000000),
                        static_cast<long>((span.count() % 1000000) * 1000)};
    nanosleep(&wait, nullptr);
}

// Writes what changed since the last step: a technician's own
// `tovrik-sim input` on a line the unit drives stands until the unit's
// answer next changes.
struct Writer {
    sim::SimBoard &board;
    std::optional<UnitAnswer> last;

    void write(const UnitAnswer &answer)
    {
        for (unsigned input = 0; input < DIGITAL_INPUTS; ++input) {
            const std::uint32_t bit = 1u << input;
            if ((answer.input_mask & bit) &&
                (!last || ((last->inputs ^ answer.inputs) & bit) != 0)) {
                (void)board.set_input(input, (answer.inputs & bit) != 0);
            }
        }
        for (unsigned channel = 0; channel < ANALOG_CHANNELS; ++channel) {
            const auto &count = answer.counts[channel];
            if (count && (!last || last->counts[channel] != count)) {
                (void)board.set_count(channel, *count);
            }
        }
        last = answer;
    }
};

} // namespace

int command_bench(const std::string &file)
{
    const auto bench = bench::read_bench(file);
    if (!parsed(bench)) {
        return EXIT_BAD_INPUT;
    }
    if (!bench.value->simulates()) {
        report(tools_common::escaped(file) + ": no simulate part: the unit would not answer");
        return EXIT_BAD_INPUT;
    }
    sim::SimBoard board;
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    if (const auto other = running_bench(board.path())) {
        report("a bench already runs on this board: process " + std::to_string(other->pid) + " (" +
               tools_common::escaped(other->file) + "); end it first");
        return EXIT_STATE_FILE;
    }
    // Caught before the marker is written: a stop that comes at once still
    // takes the marker away again.
    catch_stops();
    if (!write_bench_marker(board.path(), file)) {
        report("cannot write " + bench_marker_path(board.path()) + ": " + std::strerror(errno));
        return EXIT_STATE_FILE;
    }
    // Sleeps end as close to their time as the kernel can: the default
    // slack of 50 us would add to every answer.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::printf("bench %s running on %s (Ctrl-C ends it)\n", tools_common::escaped(file).c_str(),
                board.path().c_str());
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto since_start = [start] {
        return std::chrono::duration_cast<Micros>(Clock::now() - start);
    };
    UnitModel unit(*bench.value, board.snapshot().relay_outputs,
                   static_cast<std::uint32_t>(::getpid()));
    Writer writer{board, std::nullopt};
    std::string lost;
    Micros next_check{0};
    while (stop_signal == 0) {
        const Micros now = since_start();
        if (now >= next_check) {
            next_check = now + FILE_CHECK_EVERY;
            if (const sim::SimStatus whole = board.check(); !whole.ok()) {
                lost = whole.message;
                break;
            }
        }
        writer.write(unit.step(now, board.snapshot().relay_outputs));
        // A change due soon is waited for awake: a sleep may end late on a
        // busy machine, and the answer is to come at its stated delay.
        const auto due = unit.next_due();
        if (due && *due - since_start() <= SPIN_BEFORE) {
            while (since_start() < *due && stop_signal == 0) {
                sched_yield();
            }
            continue;
        }
        Micros wait = LOOK_EVERY;
        if (due && *due - since_start() - SPIN_BEFORE < wait) {
            wait = *due - since_start() - SPIN_BEFORE;
        }
        sleep_for(wait);
    }
    remove_bench_marker(board.path());
    if (!lost.empty()) {
        report(lost);
        return EXIT_STATE_FILE;
    }
    std::printf("bench %s ended\n", tools_common::escaped(file).c_str());
    return EXIT_OK;
}

} // namespace tovrik_sim
