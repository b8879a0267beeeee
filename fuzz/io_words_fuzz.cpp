// Any words given to tovrik-io as numbers (inputs, relays, channels,
// --interval, --count): each parser gives the decimal value within its range
// or one short printable line naming the word, never both, never a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tovrik.h>

#include "arguments.h"
#include "fuzz_check.h"
#include "utf8_check.h"

namespace
{

// Long enough for the longest word shown (64 bytes escaped, four bytes a
// byte, and its length said) and the words around it.
constexpr std::size_t LONGEST_MESSAGE = 4 * 64 + 32 + 100;

// The word's value when it is all decimal digits and at most `last`.
bool decimal_within(std::string_view word, unsigned long last, unsigned long *value)
{
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    *value = 0;
    for (const char c : word) {
        *value = *value * 10 + static_cast<unsigned long>(c - '0');
        if (*value > last) {
            return false;
        }
    }
    return true;
}

void check_number(std::string_view word, const char *what, unsigned long first, unsigned long last,
                  const char *unit)
{
    const auto parsed = tovrik_io::parse_number(word, what, first, last, unit);
    FUZZ_CHECK(parsed.value.has_value() == parsed.error.empty());
    unsigned long expected = 0;
    const bool good = decimal_within(word, last, &expected) && expected >= first;
    FUZZ_CHECK(good == parsed.value.has_value());
    if (parsed) {
        FUZZ_CHECK(*parsed == expected);
        return;
    }
    FUZZ_CHECK(parsed.error.rfind(what, 0) == 0);
    FUZZ_CHECK(parsed.error.size() <= LONGEST_MESSAGE);
    FUZZ_CHECK(printable_utf8(parsed.error));
}

} // namespace

// The input is the words, each ended by a NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (const std::string &word : words) {
        check_number(word, "input", 0, DIGITAL_INPUTS - 1, "");
        check_number(word, "relay", 0, RELAY_COUNT - 1, "");
        check_number(word, "channel", 0, ANALOG_CHANNELS - 1, "");
        check_number(word, "interval", 1, 3'600'000, "ms");
        check_number(word, "count", 1, 1'000'000'000, "");
    }
    const auto relays = tovrik_io::parse_numbers(words, "relay", RELAY_COUNT - 1);
    FUZZ_CHECK(relays.value.has_value() == relays.error.empty());
    if (relays) {
        FUZZ_CHECK(relays.value->size() == words.size());
        for (const std::uint16_t relay : *relays.value) {
            FUZZ_CHECK(relay < RELAY_COUNT);
        }
    } else {
        FUZZ_CHECK(printable_utf8(relays.error) && relays.error.size() <= LONGEST_MESSAGE);
    }
    return 0;
}
