/*
 * Checks that relay expressions are grouped correctly and that malformed ones are refused with a
 * message saying what is wrong. The parser gets its names through relay_of, so no bench file is
 * needed, and a parsed expression is tried by giving holds a mask in which bit n is relay n.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/common/bench/relay_expression.h"

namespace
{

// Knows only k0 to k9: k3 gives 3, while x or k10 gives nothing, which the parser reports as
// naming no relay.
std::optional<unsigned> relay_of(std::string_view name)
{
    if (name.size() == 2 && name[0] == 'k' && name[1] >= '0' && name[1] <= '9') {
        return static_cast<unsigned>(name[1] - '0');
    }
    return std::nullopt;
}

struct Case {
    const char *text;
    std::uint32_t relays;
    bool holds;
};

TEST(RelayExpression, PrecedenceAndParentheses)
{
    // The last mask tells two groupings apart: with k0 off and k2 on, (k0 and not k1) or k2 holds,
    // while k0 and (not k1 or k2) would not.
    const Case cases[] = {
        {"k1", 0b10, true},
        {"not k1", 0b10, false},
        {"k1 or k2 and k3", 0b0010, true}, // and binds tighter
        {"(k1 or k2) and k3", 0b0010, false},
        {"(k1 or k2) and k3", 0b1100, true},
        {"not not k0", 0b1, true},
        {"not (k0 and k1)", 0b01, true},
        {"k0 and not k1 or k2", 0b110, true},
    };
    for (const Case &c : cases) {
        const auto parsed = bench::parse_relay_expression(c.text, relay_of);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.value->holds(c.relays), c.holds) << c.text;
    }
}

TEST(RelayExpression, MistakesAreNamed)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", "relay expression '': a relay's name is missing at the end"},
        {"k1 and", "relay expression 'k1 and': a relay's name is missing at the end"},
        {"(k1 or k2", "relay expression '(k1 or k2': a '(' is never closed"},
        {"k1 k2", "relay expression 'k1 k2': 'k2' where the expression should end"},
        {"k1 or x", "relay expression 'k1 or x': 'x' names no relay of the bench"},
        {"and k1", "relay expression 'and k1': 'and' where a relay's name should be"},
    };
    for (const auto &[text, message] : cases) {
        const auto parsed = bench::parse_relay_expression(text, relay_of);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error, message);
    }
    // The parentheses balance, 40 opened and 40 closed, and k1 is known, so the nesting depth is
    // all that is left to refuse.
    std::string deep;
    for (int i = 0; i < 40; ++i) {
        deep += "k1 and (";
    }
    deep += "k1" + std::string(40, ')');
    EXPECT_FALSE(bench::parse_relay_expression(deep, relay_of));
}

} // namespace
