// The text forms of a board sample: the recording format of `log` (CSV and
// JSON lines, format version 1, a stable contract documented in
// tovrik-io(1)), and the pieces the other commands print.
//
// Recording format, version 1: one header line, then one line a sample.
// Times are local, ISO-8601 with milliseconds and a numeric UTC offset;
// counts are signed 16-bit as the console shows them; volts count/819 with 3
// decimals; degC channel 10's temperature with 2 decimals, empty (CSV) or
// null (JSON) outside the thermistor's table.  Lines end in LF.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/common/tool_text.h"
#include "tools/tovrik-io/board_sample.h"

namespace tovrik_io
{

inline constexpr int LOG_FORMAT_VERSION = 1;

// "2026-12-22T21:30:00.123+01:00": `when` in the local time zone.
std::string local_timestamp(std::chrono::system_clock::time_point when);

// The CSV header line and one row, each with its LF.
std::string csv_header();
std::string csv_row(const std::string &time, const BoardSample &sample);

// The JSON lines header and one sample object; the object has no LF, so
// that `read --json` prints the same object.
std::string jsonl_header();
std::string json_sample(const std::string &time, const BoardSample &sample);

// A number with `decimals` decimals as JSON carries it: trailing zeros
// dropped, one kept after the point (2.501, 2.5, 0.0, 25.0).
std::string json_decimal(double value, int decimals);

// "0x0000FFFF" (digits hex digits, upper case).
std::string hex_word(std::uint32_t value, int digits);
// Bits count-1 .. 0 as '0' and '1', the highest on the left.
using tools_common::bit_row;
// The numbers of the bits that are 1, ascending, space-separated ("5 12").
std::string set_bits(std::uint32_t value, int count);
// The same as a JSON array ("[5,12]").
std::string set_bits_json(std::uint32_t value, int count);
// A decimal with `decimals` decimals, as printf's %.Nf.
std::string fixed(double value, int decimals);
// A JSON string literal, quotes included.
using tools_common::json_string;

} // namespace tovrik_io
