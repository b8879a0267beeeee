// bench: the simulated unit under test, answering the relays as the bench
// file's simulate part says, until Ctrl-C.  It does not hold the board: it
// changes inputs and channels as the panel's other commands do, beside the
// console and the programs under test.
#include <chrono>
#include <cstring>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#include "bench_marker.h"
#include "commands/commands.h"
#include "commands/support.h"
#include "sim/sim_control.h"
#include "tools/common/bench/bench_file.h"
#include "tools/common/long_run.h"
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

int run_bench(const std::string &file)
{
    const auto bench = bench::read_bench(file);
    if (!parsed(bench)) {
        return EXIT_BAD_INPUT;
    }
    if (!bench.value->simulates()) {
        report(tools_common::escaped(file) + ": no simulate part: the unit would not answer");
        return EXIT_BAD_INPUT;
    }
    // Ctrl-C, SIGTERM and a hang-up end the run, from before the board is
    // opened: a stop that comes at once still takes the marker away again.
    // The state file is looked at now and then for a cut, a removal or a
    // replacement.
    sim::SimBoard board;
    tools_common::LongRun run(
        {.board_check = state_file_check(board), .check_every = FILE_CHECK_EVERY});
    if (!open_board(board, sim::OpenMode::create)) {
        return EXIT_STATE_FILE;
    }
    if (const auto other = running_bench(board.path())) {
        report("a bench already runs on this board: process " + std::to_string(other->pid) + " (" +
               tools_common::escaped(other->file) + "); end it first");
        return EXIT_STATE_FILE;
    }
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
    while (!run.stopped() && !run.board_lost()) {
        writer.write(unit.step(since_start(), board.snapshot().relay_outputs));
        // A change due soon is waited for awake: a sleep may end late on a
        // busy machine, and the answer is to come at its stated delay.
        const auto due = unit.next_due();
        if (due && *due - since_start() <= SPIN_BEFORE) {
            while (since_start() < *due && !run.stopped()) {
                sched_yield();
            }
            continue;
        }
        Micros wait = LOOK_EVERY;
        if (due && *due - since_start() - SPIN_BEFORE < wait) {
            wait = *due - since_start() - SPIN_BEFORE;
        }
        run.wait_until(Clock::now() + wait);
    }
    remove_bench_marker(board.path());
    return run.end([&] {
        std::printf("bench %s ended\n", tools_common::escaped(file).c_str());
        return EXIT_OK;
    });
}

} // namespace

Command add_bench(CLI::App &tool)
{
    auto file = std::make_shared<std::string>();
    CLI::App *line =
        tool.add_subcommand("bench", "the simulated unit under test of a bench file: inputs and\n"
                                     "channels answer the relays as its simulate part says, until\n"
                                     "Ctrl-C (tovrik-bench(5))");
    line->add_option("FILE", *file, "the bench file")->required();
    return {line, [file] { return run_bench(*file); }};
}

} // namespace tovrik_sim
