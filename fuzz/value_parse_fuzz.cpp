// Any text typed as a value on the panel's command line: each parser either
// gives a value in its range or says what is wrong, never crashes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sim/temperature_inverse.h"
#include "tools/tovrik-sim/value_parse.h"

namespace
{

// Exactly one side may be present: a value with an empty error, or no value with a message. Both
// together, or neither, fails the check.
template <typename T> void refused_or_given(const simtool::Parsed<T> &parsed)
{
    FUZZ_CHECK(parsed.value.has_value() == parsed.error.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The view is bounded by its length alone: there is no NUL after the last byte, and there may
    // be some among the bytes.
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    const auto input = simtool::parse_input_number(text);
    refused_or_given(input);
    FUZZ_CHECK(!input || (*input >= 0 && *input <= 31));

    refused_or_given(simtool::parse_level(text));
    refused_or_given(simtool::parse_input_mask(text));

    const auto channel = simtool::parse_channel(text);
    refused_or_given(channel);
    FUZZ_CHECK(!channel || (*channel >= 0 && *channel <= 10));

    refused_or_given(simtool::parse_analog_value(text));

    const auto celsius = simtool::parse_celsius(text);
    refused_or_given(celsius);
    if (celsius) {
        FUZZ_CHECK(std::isfinite(*celsius));
        // A finite temperature may still have no count, so the checks below run only when one is
        // given.
        const auto nearest = sim::count_for_celsius(*celsius);
        if (nearest) {
            FUZZ_CHECK(nearest->count >= sim::FIRST_TEMPERATURE_COUNT &&
                       nearest->count <= sim::LAST_TEMPERATURE_COUNT);
            // Compared with no tolerance: the value handed back must equal what shown_celsius
            // gives for that same count.
            FUZZ_CHECK(nearest->shows == sim::shown_celsius(nearest->count));
        }
    }
    return 0;
}
