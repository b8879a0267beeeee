/*
 * Turns pairs of console runs into per-pass figures by subtracting the short run from the long one
 * and dividing by the extra passes. Both measuring functions start their runs through run_for, one
 * with tracing and one without. The long run must have more passes than the short one, or the
 * division has no meaning.
 */
#include "pass_meter/pass_figures.h"

#include <algorithm>
#include <vector>

namespace
{

ConsoleRun run_for(const std::string &console, const std::string &allocation_counter,
                   ConsoleOutput output, long passes, bool traced)
{
    ConsoleRunPlan plan;
    plan.console = console;
    plan.passes = passes;
    plan.output = output;
    plan.trace_writes = traced;
    plan.allocation_counter = allocation_counter;
    // Generous: a millisecond a pass, about a hundred times what one takes.
    plan.deadline = std::chrono::seconds(60 + passes / 1000);
    return run_console(plan);
}

// Converted to double before subtracting, so a longer run that counted less gives a small negative
// figure instead of wrapping around. With 2205 and 205 calls over 1000 passes the result is 2.0.
double per_pass(std::uint64_t longer, std::uint64_t shorter, long passes)
{
    return (static_cast<double>(longer) - static_cast<double>(shorter)) /
           static_cast<double>(passes);
}

} // namespace

PassCounts measure_counts(const std::string &console, const std::string &allocation_counter,
                          ConsoleOutput output, long short_passes, long long_passes)
{
    const ConsoleRun shorter = run_for(console, allocation_counter, output, short_passes, true);
    const ConsoleRun longer = run_for(console, allocation_counter, output, long_passes, true);
    const long passes = long_passes - short_passes;
    PassCounts counts;
    counts.terminal_writes =
        per_pass(longer.writes.terminal.calls, shorter.writes.terminal.calls, passes);
    counts.null_writes =
        per_pass(longer.writes.null_device.calls, shorter.writes.null_device.calls, passes);
    counts.other_writes = per_pass(longer.writes.other.calls, shorter.writes.other.calls, passes);
    counts.terminal_bytes =
        per_pass(longer.writes.terminal.bytes, shorter.writes.terminal.bytes, passes);
    counts.null_bytes =
        per_pass(longer.writes.null_device.bytes, shorter.writes.null_device.bytes, passes);
    // Without a counter the field keeps its -1, which print_counts shows as "not counted".
    if (!allocation_counter.empty()) {
        counts.allocations_after_start = longer.allocations - shorter.allocations;
    }
    if (output == ConsoleOutput::terminal) {
        counts.draws_seen = longer.draws_seen;
    }
    counts.passes = long_passes;
    return counts;
}

double measure_seconds_per_pass(const std::string &console, ConsoleOutput output, long short_passes,
                                long long_passes, int repeats)
{
    std::vector<double> samples;
    for (int i = 0; i < repeats; ++i) {
        // The two runs of a pair follow each other directly, so a slow change in the machine's
        // load affects both about equally.
        const ConsoleRun shorter = run_for(console, "", output, short_passes, false);
        const ConsoleRun longer = run_for(console, "", output, long_passes, false);
        samples.push_back((longer.seconds - shorter.seconds) /
                          static_cast<double>(long_passes - short_passes));
    }
    // `repeats` must be at least 1, or there is no element to read.
    return *std::min_element(samples.begin(), samples.end());
}
