// Reading the recordings that `tovrik-io log` writes, one line at a time.
//
// A recording is a header line that names its format and version, then one
// sample a line.  Two formats carry the same samples:
//   CSV:   time (tovrik-log 1),inputs,relays,count0..count10,volts0..volts10,degC
//          2026-12-22T21:30:00.123+01:00,0x0000FFFF,0x01000,2048,...,2.501,...,25.00
//   JSONL: {"format":"tovrik-log","version":1}
//          {"time":"...","inputs":65535,"relays":4096,"counts":[...],"volts":[...],"degC":25.0}
// Only time, inputs, relays and the counts are played back; volts and degC
// are derived from the counts and only checked for being numbers (degC may
// be empty or null outside the thermistor's table).
//
// Nothing here touches a file or the board: each function takes the text of
// one line (its line end, LF or CR LF, already removed or not) and gives the
// value or one line saying what is wrong with it, without the file name or
// the line number, which the caller adds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/board_facts.h"
#include "tools/tovrik-sim/value_parse.h"

namespace simtool
{

inline constexpr int RECORDING_VERSION = 1;
inline constexpr std::size_t RECORDING_CHANNELS = ANALOG_CHANNELS; // a sample holds every channel

enum class RecordingFormat { csv, jsonl };

// One row of a recording, as the board is to be set from it.
struct Sample {
    std::int64_t time_ns = 0; // the row's instant, nanoseconds since 1970-01-01 UTC
    std::uint32_t inputs = 0; // bit n = digital input n
    std::uint32_t relays = 0; // the relay shadow, bit n = relay n (reported, never played)
    std::array<std::uint16_t, RECORDING_CHANNELS> counts{}; // each channel's converter word

    friend bool operator==(const Sample &, const Sample &) = default;
};

// The format a recording's first line announces.  Refuses a line that is no
// recording's header, and a recording of another version by that version.
Parsed<RecordingFormat> recording_format(std::string_view first_line);

// One sample line of a recording in the given format.
Parsed<Sample> parse_sample(RecordingFormat format, std::string_view line);

// An ISO-8601 local time with a numeric UTC offset, as the recordings write
// it: 2026-12-22T21:30:00.123+01:00 (fraction of a second optional, up to 9
// digits; Z for UTC also taken), as nanoseconds since 1970-01-01 UTC.
Parsed<std::int64_t> parse_recording_time(std::string_view text);

} // namespace simtool
