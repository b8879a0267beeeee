// Recordings for the tests, written by the logger's own writer
// (tools/common/recording).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_facts.h"
#include "tools/common/recording/csv.h"
#include "tools/common/recording/json.h"

namespace test_support
{

struct RecordedRow {
    std::string time; // as written, e.g. 2026-12-22T21:30:00.123+01:00
    std::uint32_t inputs = 0;
    std::uint32_t relays = 0;
    std::array<int, recording::RECORDING_CHANNELS>
        counts{}; // -32768..32767 as the logger writes them
};

// The sample a row stands for, its volts as the logger computes them and
// no temperature (the logger leaves it empty outside the thermistor's table).
inline recording::Sample sample_of(const RecordedRow &row)
{
    recording::Sample sample;
    sample.inputs = row.inputs;
    sample.relays = row.relays;
    for (std::size_t ch = 0; ch < row.counts.size(); ++ch) {
        sample.counts[ch] = static_cast<std::uint16_t>(row.counts[ch]);
        sample.volts[ch] = count_to_volts(sample.counts[ch]);
    }
    return sample;
}

inline std::string csv_recording(const std::vector<RecordedRow> &rows)
{
    std::string text = recording::csv_header();
    for (const RecordedRow &row : rows) {
        text += recording::csv_row(row.time, sample_of(row));
    }
    return text;
}

inline std::string jsonl_recording(const std::vector<RecordedRow> &rows)
{
    std::string text = recording::jsonl_header();
    for (const RecordedRow &row : rows) {
        text += recording::json_sample(row.time, sample_of(row)) + "\n";
    }
    return text;
}

// The time `ms` after 2026-12-22T21:30:00.000+01:00 (under two hours), as
// the logger writes it.
inline std::string time_after(long ms)
{
    const long minutes = 21 * 60 + 30 + ms / 60000;
    char text[64];
    std::snprintf(text, sizeof text, "2026-12-22T%02ld:%02ld:%02ld.%03ld+01:00", minutes / 60,
                  minutes % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

} // namespace test_support
