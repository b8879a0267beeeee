// A recording's times: ISO-8601 local time with milliseconds and a numeric
// UTC offset, "2026-12-22T21:30:00.123+01:00".  The trace's listing writes
// the same form with microseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/parsed.h"

namespace recording
{

using tools_common::Parsed;

// `when` in the local time zone, as a recording writes it; with
// `fraction_digits` 6 to the microsecond (1..9, else 3).
std::string local_timestamp(std::chrono::system_clock::time_point when, int fraction_digits = 3);

// The first and last instants a recording's time can be: the span of signed
// 64-bit nanoseconds around 1970-01-01 UTC.
inline constexpr std::string_view EARLIEST_TIME = "1677-09-21T00:12:43.145224192Z";
inline constexpr std::string_view LATEST_TIME = "2262-04-11T23:47:16.854775807Z";

// A time as the recordings write it (fraction of a second optional, up to 9
// digits; Z for UTC also taken), as nanoseconds since 1970-01-01 UTC.  A
// time outside EARLIEST_TIME .. LATEST_TIME is refused, saying so.
Parsed<std::int64_t> parse_recording_time(std::string_view text);

} // namespace recording
