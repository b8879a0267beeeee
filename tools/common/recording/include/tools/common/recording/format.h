// The recording format that `tovrik-io log` writes and `tovrik-sim play`
// reads back (a stable contract documented in tovrik-io(1)).
//
// A recording is one header line that names its format and version, then one
// sample a line; lines end in LF (a reader also takes CR LF).  Two formats
// carry the same samples:
//   CSV:   time (tovrik-log 1),inputs,relays,count0..count10,volts0..volts10,degC
//          names,3=uut_ready,5=uut_power,,,,,vsupply,...
//          2026-12-22T21:30:00.123+01:00,0x0000FFFF,0x01000,2048,...,2.501,...,25.00
//   JSONL: {"format":"tovrik-log","version":1,"input_names":[...],...}
//          {"time":"...","inputs":65535,"relays":4096,"counts":[...],"volts":[...],"degC":25.0}
// Times are local, ISO-8601 with milliseconds and a numeric UTC offset
// (time.h); counts are signed 16-bit as the console shows them; volts
// count/819 with 3 decimals; degC channel 10's temperature with 2 decimals,
// empty (CSV) or null (JSON) outside the thermistor's table.
//
// csv.h and json.h write and read each format, reader.h reads a recording's
// lines whichever format it is in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <tovrik.h>

#include "board/board_facts.h"
#include "tools/common/parsed.h"

namespace recording
{

using tools_common::Parsed;

inline constexpr int RECORDING_VERSION = 1;
inline constexpr std::size_t RECORDING_CHANNELS = ANALOG_CHANNELS; // a sample holds every channel

enum class RecordingFormat { csv, jsonl };

// One sample of the board: what a recording's line holds, and what the
// tools read from the board.
struct Sample {
    std::int64_t time_ns = 0;                               // the instant, ns since 1970-01-01 UTC
    std::uint32_t inputs = 0;                               // bit n = digital input n
    std::uint32_t relays = 0;                               // the relay shadow, bit n = relay n
    std::array<std::uint16_t, RECORDING_CHANNELS> counts{}; // converter words, channel 0 first
    std::array<double, RECORDING_CHANNELS> volts{};         // each count in volts
    double celsius = TOVRIK_TEMP_INVALID;                   // channel 10 as the console shows it

    friend bool operator==(const Sample &, const Sample &) = default;
};

// The names a bench file gives the recorded lines, beside the columns and
// keys, which never change with a bench: the CSV header is followed by a
// names line, one cell a column ("names,3=uut_ready,5=uut_power,,,,,vsupply,
// ..."), the JSONL header always carries "input_names", "relay_names" and
// "channel_names", arrays of every line's name ("" for none).  A reader
// also takes the headers of earlier builds, with the names after the CSV
// columns' own ("count4 vsupply") or as flat JSONL members ("channel4").
// Names hold no comma, space or quote (the bench file's rule).
struct HeaderNames {
    std::array<std::string, RELAY_COUNT> relays{};
    std::array<std::string, DIGITAL_INPUTS> inputs{};
    std::array<std::string, RECORDING_CHANNELS> channels{};
};

// False for TOVRIK_TEMP_INVALID: the count lies outside the thermistor's table.
inline bool celsius_valid(double celsius)
{
    return celsius != TOVRIK_TEMP_INVALID;
}

} // namespace recording
