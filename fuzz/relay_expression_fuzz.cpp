// Any text as a relay expression, over a bench whose relays are named a..t:
// either a program whose stack never runs short or past its depth, worked
// out for any relay word, or one printable line of bounded length, never a
// crash or a deep stack.
//
// The input's first four bytes are the relay word it is worked out against;
// the rest is the expression.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "tools/common/bench/relay_expression.h"
#include "utf8_check.h"

namespace
{

std::optional<unsigned> letter_relay(std::string_view name)
{
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 't') {
        return static_cast<unsigned>(name[0] - 'a');
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t relays = 0;
    if (size >= sizeof relays) {
        std::memcpy(&relays, data, sizeof relays);
        data += sizeof relays;
        size -= sizeof relays;
    }
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto parsed = bench::parse_relay_expression(text, letter_relay);
    FUZZ_CHECK(parsed.value.has_value() == parsed.error.empty());
    if (!parsed) {
        FUZZ_CHECK(printable_utf8(parsed.error));
        // The expression and a word of it are shown cut: the line stays short
        // however long the text (64 bytes of each, a shown byte taking at most four).
        FUZZ_CHECK(parsed.error.size() < 1000);
        return 0;
    }
    int depth = 0;
    int deepest = 0;
    for (const auto &step : parsed.value->steps) {
        switch (step.op) {
        case bench::RelayExpression::Op::relay:
            FUZZ_CHECK(step.relay < 20);
            ++depth;
            break;
        case bench::RelayExpression::Op::op_not:
            FUZZ_CHECK(depth >= 1);
            break;
        case bench::RelayExpression::Op::op_and:
        case bench::RelayExpression::Op::op_or:
            FUZZ_CHECK(depth >= 2);
            --depth;
            break;
        }
        deepest = depth > deepest ? depth : deepest;
    }
    FUZZ_CHECK(depth == 1);
    FUZZ_CHECK(deepest <= bench::DEEPEST_RELAY_EXPRESSION);
    FUZZ_CHECK(parsed.value->text == text);
    (void)parsed.value->holds(relays);
    return 0;
}
