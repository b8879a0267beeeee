// to_celsius per call, over the voltages channel 10 shows in use and outside
// its table.
#include "board/board_facts.h"
#include "thermo/thermo.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{

// Counts 0..4095 in steps of 64, as volts: most inside the table, the lowest
// and highest outside it.
std::array<float, 64> spread_of_voltages()
{
    std::array<float, 64> volts{};
    for (std::size_t i = 0; i < volts.size(); ++i) {
        const auto count = static_cast<double>(i * 64 + 32);
        volts[i] = static_cast<float>(count / static_cast<double>(COUNTS_PER_VOLT));
    }
    return volts;
}

void BM_to_celsius(benchmark::State &state)
{
    const std::array<float, 64> volts = spread_of_voltages();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(to_celsius(volts[i]));
        i = (i + 1) % volts.size();
    }
}

void BM_to_celsius_outside_table(benchmark::State &state)
{
    float volts = 4.5f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(volts);
        benchmark::DoNotOptimize(to_celsius(volts));
    }
}

} // namespace

BENCHMARK(BM_to_celsius);
BENCHMARK(BM_to_celsius_outside_table);
