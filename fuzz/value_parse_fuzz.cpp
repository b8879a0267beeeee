// Any text typed as a value on the panel's command line: each parser either
// gives a value in its range or says what is wrong, never crashes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "sim/temperature_inverse.h"
#include "value_parse.h"

namespace
{

// Holds a parser to exactly one outcome: a value with an error text fails the check, and so does a
// refusal with no text.
template <typename T> void refused_or_given(const tovrik_sim::Parsed<T> &parsed)
{
    FUZZ_CHECK(parsed.value.has_value() == parsed.error.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The bytes may hold NUL and have no terminator, so a parser must keep to the view's length.
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    const auto input = tovrik_sim::parse_input_number(text);
    refused_or_given(input);
    // A refusal passes; a value must name one of the 32 inputs, so 32 itself has to be refused.
    FUZZ_CHECK(!input || (*input >= 0 && *input <= 31));

    refused_or_given(tovrik_sim::parse_level(text));
    refused_or_given(tovrik_sim::parse_input_mask(text));

    const auto channel = tovrik_sim::parse_channel(text);
    refused_or_given(channel);
    FUZZ_CHECK(!channel || (*channel >= 0 && *channel <= 10));

    refused_or_given(tovrik_sim::parse_analog_value(text));

    const auto celsius = tovrik_sim::parse_celsius(text);
    refused_or_given(celsius);
    if (celsius) {
        FUZZ_CHECK(std::isfinite(*celsius));
        // A finite temperature may still have no count, so an empty result passes.
        const auto nearest = sim::count_for_celsius(*celsius);
        if (nearest) {
            FUZZ_CHECK(nearest->count >= sim::FIRST_TEMPERATURE_COUNT &&
                       nearest->count <= sim::LAST_TEMPERATURE_COUNT);
            // Compared exactly, without tolerance: the temperature reported must be the one its
            // own count shows, not the one typed.
            FUZZ_CHECK(nearest->shows == sim::shown_celsius(nearest->count));
        }
    }
    return 0;
}
