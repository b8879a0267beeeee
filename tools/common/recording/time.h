// A recording's times: ISO-8601 local time with milliseconds and a numeric
// UTC offset, "2026-12-22T21:30:00.123+01:00".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/parsed.h"

namespace recording
{

using tools_common::Parsed;

// `when` in the local time zone, as a recording writes it.
std::string local_timestamp(std::chrono::system_clock::time_point when);

// A time as the recordings write it (fraction of a second optional, up to 9
// digits; Z for UTC also taken), as nanoseconds since 1970-01-01 UTC.
Parsed<std::int64_t> parse_recording_time(std::string_view text);

} // namespace recording
