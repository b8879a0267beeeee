// A channel's reading against its limits, as `check` and the live view tell
// it: within, below its min, above its max, or (limits in degC) outside the
// thermistor's table.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/bench/bench_file.h"

namespace bench
{

enum class Verdict { within, below, above, no_reading };

struct LimitReading {
    Verdict verdict = Verdict::within;
    double value = 0.0; // volts, or degC for limits in degC
};

// `word` is the channel's converter word.
LimitReading judge(const Limits &limits, std::uint16_t word);

// "2.501 V" or "25.00 degC": a value in the limits' unit.
std::string value_text(const Limits &limits, double value);

// "below min 2.400 V", "above max 60.00 degC", "outside the thermistor's
// table": which limit a reading broke (empty when within).
std::string broken_limit(const Limits &limits, const LimitReading &reading);

// "2.400..2.600 V", "..60.00 degC", "2.400.. V": the limits as one range.
std::string range_of(const Limits &limits);

} // namespace bench
