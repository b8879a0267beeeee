/*
 * Converts a converter word to volts or degC, judges it against a channel's limits and words the
 * result. judge() fills the LimitReading that broken_limit() explains, so both need the same
 * Limits. Numbers share one format and unit, chosen by limits.celsius.
 */
#include "tools/common/bench/limit_check.h"

#include <cstdio>

#include "board/board_facts.h"
#include "thermo/thermo.h"

namespace bench
{
namespace
{

std::string number(const Limits &limits, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, limits.celsius ? "%.2f" : "%.3f", value);
    return text;
}

const char *unit(const Limits &limits)
{
    return limits.celsius ? "degC" : "V";
}

} // namespace

LimitReading judge(const Limits &limits, std::uint16_t word)
{
    LimitReading reading;
    if (limits.celsius) {
        // As the console shows it: the volts in single precision, converted.
        reading.value = to_celsius(static_cast<float>(count_to_volts(word)));
        // Checked before the limits, otherwise the marker value would itself be judged as a
        // temperature.
        if (reading.value == static_cast<double>(TEMP_INVALID)) {
            reading.verdict = Verdict::no_reading;
            return reading;
        }
    } else {
        reading.value = count_to_volts(word);
    }
    // Both comparisons are strict, so a value equal to a limit is within. The value is compared
    // unrounded: 60.004 against a max of 60 is above, though it prints as 60.00.
    if (limits.low && reading.value < *limits.low) {
        reading.verdict = Verdict::below;
    } else if (limits.high && reading.value > *limits.high) {
        reading.verdict = Verdict::above;
    }
    return reading;
}

std::string value_text(const Limits &limits, double value)
{
    return number(limits, value) + " " + unit(limits);
}

std::string broken_limit(const Limits &limits, const LimitReading &reading)
{
    switch (reading.verdict) {
    case Verdict::within:
        return {};
    case Verdict::below:
        // judge() gives this verdict only when low is set, so the dereference relies on a reading
        // made with these limits.
        return "below min " + value_text(limits, *limits.low);
    case Verdict::above:
        return "above max " + value_text(limits, *limits.high);
    case Verdict::no_reading:
        break;
    }
    return "outside the thermistor's table";
}

std::string range_of(const Limits &limits)
{
    return (limits.low ? number(limits, *limits.low) : "") + ".." +
           (limits.high ? number(limits, *limits.high) : "") + " " + unit(limits);
}

} // namespace bench
