// tovrik-pass-meter: runs the console on the simulated board for a fixed
// number of passes, with stdout to a pseudo-terminal that is read as fast as
// it is written and to /dev/null, and prints per pass: passes per second,
// write system calls, bytes, and heap allocations after start-up.  Beside
// them, the floor: the same bytes formatted and written by a minimal loop.
//
//   tovrik-pass-meter [--console PATH] [--counter PATH] [--passes N]
//                     [--repeats N] [--counts-only]
#include "pass_meter/baseline_loop.h"
#include "pass_meter/drained_terminal.h"
#include "pass_meter/pass_figures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The counted runs differ by 1100 - 100 = 1000 passes, so one extra write somewhere in the longer
// run shows up as 0.001 per pass, the last digit printed.
constexpr long COUNT_SHORT = 100;
constexpr long COUNT_LONG = 1100;
// The short timed run; the long one is this plus the --passes value, so by default 21000 against
// 1000 passes, a difference of 20000.
constexpr long TIMED_SHORT = 1000;

struct Options {
    std::string console = TOVRIK_PASS_METER_CONSOLE;
    std::string counter = TOVRIK_PASS_METER_COUNTER;
    long passes = 20000; // timed passes beyond the short run
    int repeats = 5;
    bool counts_only = false;
};

// from_chars stops at the first character that is no digit, so the test on `end` is what rejects
// "100x". Empty text and numbers too big for a long come back as errors. `value` may already be
// overwritten when this returns false: "5" with a low of 100 leaves 5 there, so callers must use
// it only after true.
bool parse_number(std::string_view text, long low, long high, long &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

// Returns an empty string, or what is wrong with the command line.
std::string parse(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but stands last fails the branches that test this and lands
        // in the "wants a value" branch instead of reading past argv. The following word is taken
        // as the value whatever it looks like, even if it starts with "--".
        const bool has_value = i + 1 < argc;
        long number = 0;
        if (arg == "--counts-only") {
            options.counts_only = true;
        } else if (arg == "--console" && has_value) {
            options.console = argv[++i];
        } else if (arg == "--counter" && has_value) {
            options.counter = argv[++i];
        } else if (arg == "--passes" && has_value) {
            if (!parse_number(argv[++i], 100, 10000000, number)) {
                return "--passes wants a whole number from 100 to 10000000, not '" +
                       std::string(argv[i]) + "'";
            }
            options.passes = number;
        } else if (arg == "--repeats" && has_value) {
            if (!parse_number(argv[++i], 1, 99, number)) {
                return "--repeats wants a whole number from 1 to 99, not '" + std::string(argv[i]) +
                       "'";
            }
            options.repeats = static_cast<int>(number);
        } else if (arg == "--console" || arg == "--counter" || arg == "--passes" ||
                   arg == "--repeats") {
            return std::string(arg) + " wants a value";
        } else {
            return "unknown argument '" + std::string(arg) +
                   "' (use --console, --counter, --passes, --repeats, --counts-only)";
        }
    }
    // Both paths are checked after the whole line is read, so a later --console or --counter
    // overrides an earlier one or the built-in default before anything is tested.
    if (options.console.empty() || access(options.console.c_str(), X_OK) != 0) {
        return "no console program to run at '" + options.console +
               "' (build tovrik-test-sim or give --console)";
    }
    // An empty counter path is a valid choice: it turns allocation counting off, and the figure is
    // then reported as "not counted".
    if (!options.counter.empty() && access(options.counter.c_str(), R_OK) != 0) {
        return "no allocation counter at '" + options.counter +
               "' (give --counter, or --counter '' to skip)";
    }
    return {};
}

enum class BaselineTarget {
    null_device,  // every byte into /dev/null, one write a pass
    relays_apart, // the relay digits to a terminal in a write of their own, the rest into /dev/null
    terminal,     // every byte to a terminal, one write a pass
};

// The minimal loop's seconds per pass, the least of `repeats` runs.
double baseline_seconds_per_pass(long passes, int repeats, BaselineTarget target,
                                 std::size_t &bytes)
{
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Built only for the targets that write to a terminal, since it brings a pseudo-terminal and a
    // reader thread with it. The null_device case below must therefore not touch `terminal`.
    std::optional<DrainedTerminal> terminal;
    if (target != BaselineTarget::null_device) {
        terminal.emplace();
    }
    // One sample per repeat. The least is returned, as for the console's own timings, so that the
    // two can be divided by each other.
    std::vector<double> samples;
    for (int i = 0; i < repeats; ++i) {
        BaselineRun run;
        switch (target) {
        case BaselineTarget::null_device:
            run = run_baseline(null_fd, passes);
            break;
        case BaselineTarget::relays_apart:
            run = run_baseline_relays_apart(null_fd, terminal->fd(), passes);
            break;
        case BaselineTarget::terminal:
            run = run_baseline(terminal->fd(), passes);
            break;
        }
        samples.push_back(run.seconds / static_cast<double>(passes));
        // Overwritten on each repeat, so the caller gets the figure of the last run.
        bytes = run.bytes_last;
    }
    close(null_fd);
    // Needs at least one sample, as min_element on an empty vector gives end(). The lower limit of
    // 1 on --repeats guarantees it.
    return *std::min_element(samples.begin(), samples.end());
}

void print_counts(const char *where, const PassCounts &counts)
{
    std::printf("  stdout to %s\n", where);
    std::printf("    write calls per pass      terminal %.3f  /dev/null %.3f  other %.3f\n",
                counts.terminal_writes, counts.null_writes, counts.other_writes);
    std::printf("    bytes per pass            terminal %.1f  /dev/null %.1f\n",
                counts.terminal_bytes, counts.null_bytes);
    // A negative value is the "not measured" mark that PassCounts starts with, so a measured zero
    // still prints as a count.
    if (counts.allocations_after_start >= 0) {
        std::printf("    heap allocations after start-up  %ld (over %ld passes)\n",
                    counts.allocations_after_start, COUNT_LONG - COUNT_SHORT);
    } else {
        std::printf("    heap allocations after start-up  not counted\n");
    }
    // One key should give one draw, so a difference means the per-pass figures were divided by the
    // wrong number of passes. With stdout on /dev/null draws_seen stays -1 and the check is
    // skipped.
    if (counts.draws_seen >= 0 && counts.draws_seen != counts.passes) {
        std::printf("    warning: %ld passes drawn for %ld keys\n", counts.draws_seen,
                    counts.passes);
    }
}

// Counts come first, from traced runs, and timings after, from separate untraced runs, because
// stopping the console at every system call would swamp the time of a pass.
int measure(const Options &options)
{
    std::printf("console: %s\n", options.console.c_str());
    std::printf("counts (differences of runs of %ld and %ld passes, traced)\n", COUNT_LONG,
                COUNT_SHORT);
    print_counts("the terminal", measure_counts(options.console, options.counter,
                                                ConsoleOutput::terminal, COUNT_SHORT, COUNT_LONG));
    print_counts("/dev/null", measure_counts(options.console, options.counter,
                                             ConsoleOutput::null_device, COUNT_SHORT, COUNT_LONG));
    if (options.counts_only) {
        return 0;
    }

    // The difference between the two runs is exactly options.passes, the same number the minimal
    // loop is given below.
    const long timed_long = TIMED_SHORT + options.passes;
    std::printf("timings (best of %d, differences of runs of %ld and %ld passes)\n",
                options.repeats, timed_long, TIMED_SHORT);
    const double on_terminal = measure_seconds_per_pass(options.console, ConsoleOutput::terminal,
                                                        TIMED_SHORT, timed_long, options.repeats);
    const double into_null = measure_seconds_per_pass(options.console, ConsoleOutput::null_device,
                                                      TIMED_SHORT, timed_long, options.repeats);
    // Shared by the three baseline calls, each of which overwrites it; the number printed is the
    // one left by the terminal run.
    std::size_t bytes = 0;
    const double baseline = baseline_seconds_per_pass(options.passes, options.repeats,
                                                      BaselineTarget::null_device, bytes);
    const double baseline_apart = baseline_seconds_per_pass(options.passes, options.repeats,
                                                            BaselineTarget::relays_apart, bytes);
    const double baseline_terminal =
        baseline_seconds_per_pass(options.passes, options.repeats, BaselineTarget::terminal, bytes);
    // The measurements are seconds per pass, so the rate is the reciprocal: 0.00005 s a pass
    // prints as 20000 passes per second.
    std::printf("  console, stdout to the terminal   %8.0f passes per second\n", 1.0 / on_terminal);
    std::printf("  console, stdout to /dev/null      %8.0f passes per second\n", 1.0 / into_null);
    std::printf("  minimal loop (%zu bytes a pass, formatted with the same formats):\n", bytes);
    std::printf("    one write into /dev/null        %8.0f passes per second\n", 1.0 / baseline);
    std::printf("    relay digits apart              %8.0f passes per second"
                " (20 bytes to a terminal, the rest into /dev/null)\n",
                1.0 / baseline_apart);
    std::printf("    one write to the terminal       %8.0f passes per second\n",
                1.0 / baseline_terminal);
    std::printf("  console / minimal loop:\n");
    // A ratio of seconds per pass, so larger means a slower console: 40 us against 20 us for the
    // loop prints 2.00. The target is only printed; missing it does not change the exit status.
    std::printf("    into /dev/null                  %8.2f (target 2.00 or less)\n",
                into_null / baseline);
    // Each ratio pairs the console with the loop that writes to the same places, so the cost of
    // the terminal itself weighs on both sides.
    std::printf("    into /dev/null, relays apart    %8.2f\n", into_null / baseline_apart);
    std::printf("    to the terminal                 %8.2f\n", on_terminal / baseline_terminal);
    return 0;
}

} // namespace

// Exit status 2 means the command line was refused before anything ran, 1 that a measurement
// threw, and 0 that the figures were printed.
int main(int argc, char **argv)
{
    Options options;
    const std::string problem = parse(argc, argv, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "tovrik-pass-meter: %s\n", problem.c_str());
        return 2;
    }
    // Failures to start, trace or finish a run arrive here as exceptions. Figures printed before
    // the failure stay on stdout, while the reason goes to stderr.
    try {
        return measure(options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tovrik-pass-meter: %s\n", error.what());
        return 1;
    }
}
