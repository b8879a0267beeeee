// draw_status_block per pass with the null console: the block's own cost
// (driver reads, conversion, formatting) with no terminal behind it, and the
// accesses and bytes of one pass.
#include "access_count.h"
#include "null_console.h"
#include "status_block.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

void BM_draw_status_block(benchmark::State &state)
{
    const AccessCount accesses_before = access_count();
    const ConsoleCount console_before = null_console_count();
    std::uint32_t relay_mirror = 0;
    for (auto _ : state) {
        draw_status_block(relay_mirror);
        relay_mirror = (relay_mirror + 0x1234u) & 0xFFFFFu;
    }
    const AccessCount accesses_after = access_count();
    const ConsoleCount console_after = null_console_count();
    const auto per_pass = [](std::uint64_t n) {
        return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations);
    };
    state.counters["port_accesses"] = per_pass(accesses_after.port - accesses_before.port);
    state.counters["bytes"] = per_pass(console_after.bytes - console_before.bytes);
    state.counters["console_calls"] = per_pass(console_after.calls - console_before.calls);
}

} // namespace

BENCHMARK(BM_draw_status_block);
