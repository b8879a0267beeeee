// Recordings for the tests, written line for line as the logger writes them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support
{

// Builds logger recordings as text from a list of sampled rows, in CSV or JSON Lines. A row
// carries only the time, the input and relay words and the raw counts; volts are derived from the
// counts while the line is written, and degC is left empty or null. The two recording functions
// put the format's header first and then append the rows in the order given.
struct RecordedRow {
    std::string time; // as written, e.g. 2026-12-22T21:30:00.123+01:00
    std::uint32_t inputs = 0;
    std::uint32_t relays = 0;
    std::array<int, 11> counts{}; // -32768..32767 as the logger writes them
};

inline constexpr const char *CSV_HEADER =
    "time (tovrik-log 1),inputs,relays,count0,count1,count2,count3,count4,count5,count6,count7,"
    "count8,count9,count10,volts0,volts1,volts2,volts3,volts4,volts5,volts6,volts7,volts8,volts9,"
    "volts10,degC\n";
inline constexpr const char *JSONL_HEADER = "{\"format\":\"tovrik-log\",\"version\":1}\n";

inline std::string csv_row(const RecordedRow &row)
{
    // Both words are written in hexadecimal, padded with zeros: inputs 0x21 and relays 0x1000 give
    // ",0x00000021,0x01000".
    char text[64];
    std::snprintf(text, sizeof text, ",0x%08X,0x%05X", row.inputs, row.relays);
    std::string line = row.time + text;
    for (const int count : row.counts) {
        line += "," + std::to_string(count);
    }
    // Volts need a loop of their own because the header puts the whole block of counts before the
    // block of volts. A count of 2048 gives 2048 / 819 = 2.501.
    for (const int count : row.counts) {
        std::snprintf(text, sizeof text, ",%.3f", count / 819.0);
        line += text;
    }
    return line + ",\n"; // degC: outside the table, as the logger leaves it empty
}

inline std::string jsonl_row(const RecordedRow &row)
{
    // Unlike the CSV row, the words are plain decimal numbers here, as JSON has no hexadecimal:
    // inputs 0x21 become 33.
    std::string line = "{\"time\":\"" + row.time + "\",\"inputs\":" + std::to_string(row.inputs) +
                       ",\"relays\":" + std::to_string(row.relays) + ",\"counts\":[";
    char text[32];
    for (std::size_t ch = 0; ch < row.counts.size(); ++ch) {
        line += (ch ? "," : "") + std::to_string(row.counts[ch]);
    }
    line += "],\"volts\":[";
    for (std::size_t ch = 0; ch < row.counts.size(); ++ch) {
        std::snprintf(text, sizeof text, "%s%.3f", ch ? "," : "", row.counts[ch] / 819.0);
        line += text;
    }
    return line + "],\"degC\":null}\n";
}

inline std::string csv_recording(const std::vector<RecordedRow> &rows)
{
    std::string text = CSV_HEADER;
    for (const RecordedRow &row : rows) {
        text += csv_row(row);
    }
    return text;
}

inline std::string jsonl_recording(const std::vector<RecordedRow> &rows)
{
    std::string text = JSONL_HEADER;
    for (const RecordedRow &row : rows) {
        text += jsonl_row(row);
    }
    return text;
}

// The time `ms` after 2026-12-22T21:30:00.000+01:00 (under two hours), as
// the logger writes it.
inline std::string time_after(long ms)
{
    // Counted in minutes from midnight, so that the hour carries: 90500 ms gives 1290 + 1 = 1291,
    // written 21:31:30.500. The date is fixed and never rolls over.
    const long minutes = 21 * 60 + 30 + ms / 60000;
    char text[64];
    std::snprintf(text, sizeof text, "2026-12-22T%02ld:%02ld:%02ld.%03ld+01:00", minutes / 60,
                  minutes % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

} // namespace test_support
