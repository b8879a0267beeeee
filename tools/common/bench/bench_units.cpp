/*
 * Reads a number with its unit and converts it to the base unit of the quantity asked for. Each
 * quantity has a small table of accepted units with their scales, which both the parser and
 * unit_word() use, so adding a unit means changing its table, its count and its choices text
 * together.
 */
#include "bench_units.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "tools/common/tool_text.h"

namespace bench
{
namespace
{

struct Unit {
    const char *word;
    double scale; // to the base unit
};

struct UnitsOf {
    const Unit *units;
    int count;
    const char *choices; // for the message
};

// The base unit, scale 1.0, has to come first in each table, because unit_word() returns the first
// entry.
constexpr Unit VOLT_UNITS[] = {{"V", 1.0}, {"mV", 0.001}};
constexpr Unit TIME_UNITS[] = {{"s", 1.0}, {"ms", 0.001}, {"us", 0.000001}};
constexpr Unit CELSIUS_UNITS[] = {{"degC", 1.0}, {"C", 1.0}};
constexpr Unit RATE_UNITS[] = {{"degC/s", 1.0}, {"C/s", 1.0}};

UnitsOf units_of(Quantity quantity)
{
    switch (quantity) {
    case Quantity::volts:
        return {VOLT_UNITS, 2, "V or mV"};
    case Quantity::duration:
        return {TIME_UNITS, 3, "s, ms or us"};
    case Quantity::celsius:
        return {CELSIUS_UNITS, 2, "degC"};
    case Quantity::celsius_per_second:
        return {RATE_UNITS, 2, "degC/s"};
    }
    // A value outside the enum gets no usable units, yet units[0] remains readable for
    // unit_word().
    return {VOLT_UNITS, 0, ""};
}

} // namespace

const char *unit_word(Quantity quantity)
{
    return units_of(quantity).units[0].word;
}

Parsed<double> parse_quantity(std::string_view text, Quantity quantity)
{
    const std::string shown = "'" + tools_common::escaped(text) + "'";
    const UnitsOf units = units_of(quantity);
    // A decimal number, with or without its sign, in any locale: no hex
    // ("0x10"), no spaces before it.
    const std::size_t sign = text.starts_with('+') && !text.starts_with("+-") ? 1 : 0;
    // from_chars accepts a minus but not a plus, so one plus is stepped over here. "+-5" keeps its
    // plus and is refused.
    const char *const begin = text.data() + sign;
    double number = 0.0;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), number);
    // The finite test is for "inf" and "nan", which from_chars reads without an error; a number
    // too large for a double, such as "1e999", is caught by ec.
    if (ec != std::errc() || !std::isfinite(number)) {
        return {std::nullopt, shown + " is not a number with its unit (" + units.choices + ")"};
    }
    std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    // Only spaces before the unit are dropped; "5 V " keeps the trailing one and matches no unit.
    while (!unit.empty() && unit.front() == ' ') {
        unit.remove_prefix(1);
    }
    if (unit.empty()) {
        return {std::nullopt, shown + " has no unit: needs " + units.choices};
    }
    for (int i = 0; i < units.count; ++i) {
        if (unit == units.units[i].word) {
            return {number * units.units[i].scale, {}};
        }
    }
    return {std::nullopt,
            shown + " has unit '" + tools_common::escaped(unit) + "': needs " + units.choices};
}

std::chrono::microseconds to_microseconds(double seconds)
{
    // Rounds rather than truncates, since scaled values such as 0.001 are not exact in binary and
    // could otherwise lose a microsecond. "50 ms" arrives as 0.05 and becomes 50000.
    return std::chrono::microseconds(std::llround(seconds * 1e6));
}

} // namespace bench
