// Each driver operation per call, with the port accesses it makes per call.
// Built once per platform (null board, simulated board); the platform is
// chosen when linking.
#include "access_count.h"
#include <tovrik.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

using Operation = std::uint16_t (*)(std::uint16_t);

// Runs `operation` over the arguments first..last in turn and reports the
// accesses per call next to the time.
void per_call(benchmark::State &state, Operation operation, std::uint16_t first, std::uint16_t last)
{
    const AccessCount before = access_count();
    std::uint16_t argument = first;
    for (auto _ : state) {
        benchmark::DoNotOptimize(operation(argument));
        argument = argument == last ? first : static_cast<std::uint16_t>(argument + 1);
    }
    const AccessCount after = access_count();
    state.counters["port_accesses"] = benchmark::Counter(
        static_cast<double>(after.port - before.port), benchmark::Counter::kAvgIterations);
    state.counters["bda_accesses"] = benchmark::Counter(static_cast<double>(after.bda - before.bda),
                                                        benchmark::Counter::kAvgIterations);
}

void BM_io_version(benchmark::State &state)
{
    per_call(state, io_version, 0, 0);
}
void BM_io_init(benchmark::State &state)
{
    per_call(state, io_init, 0, 0);
}
void BM_relay_set(benchmark::State &state)
{
    per_call(state, relay_set, 0, RELAY_COUNT - 1);
}
void BM_relay_clear(benchmark::State &state)
{
    per_call(state, relay_clear, 0, RELAY_COUNT - 1);
}
void BM_relay_set_out_of_range(benchmark::State &state)
{
    per_call(state, relay_set, 20, 20);
}
void BM_digital_in(benchmark::State &state)
{
    per_call(state, digital_in, 0, DIGITAL_INPUTS - 1);
}
void BM_analog_in(benchmark::State &state)
{
    per_call(state, analog_in, 0, ANALOG_CHANNELS - 1);
}

// The driver's share of one status-block pass: every input and every channel
// once, as the console reads them.  On a real board this is the bus floor.
void BM_driver_pass(benchmark::State &state)
{
    const AccessCount before = access_count();
    for (auto _ : state) {
        for (int n = DIGITAL_INPUTS - 1; n >= 0; --n) {
            benchmark::DoNotOptimize(digital_in(static_cast<std::uint16_t>(n)));
        }
        for (std::uint16_t ch = 0; ch < ANALOG_CHANNELS; ++ch) {
            benchmark::DoNotOptimize(analog_in(ch));
        }
    }
    const AccessCount after = access_count();
    state.counters["port_accesses"] = benchmark::Counter(
        static_cast<double>(after.port - before.port), benchmark::Counter::kAvgIterations);
}

// The word calls a script makes (tovrik_inputs, tovrik_channels): the same
// accesses as 32 digital_in or 11 analog_in, under one take of the lock.
void BM_tovrik_inputs(benchmark::State &state)
{
    std::uint32_t word = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrik_inputs(&word));
    }
}
void BM_tovrik_channels(benchmark::State &state)
{
    std::uint16_t counts[ANALOG_CHANNELS];
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovrik_channels(counts));
    }
}

} // namespace

BENCHMARK(BM_io_version);
BENCHMARK(BM_io_init);
BENCHMARK(BM_relay_set);
BENCHMARK(BM_relay_clear);
BENCHMARK(BM_relay_set_out_of_range);
BENCHMARK(BM_digital_in);
BENCHMARK(BM_analog_in);
BENCHMARK(BM_driver_pass);
BENCHMARK(BM_tovrik_inputs);
BENCHMARK(BM_tovrik_channels);
