// Which relays a simulated answer follows: one relay's name, or names joined
// with "and", "or", "not" and parentheses ("uut_power and not uut_load").
// Held as a short program in postfix order, evaluated against the latched
// relays (bit n = relay n).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/parsed.h"

namespace bench
{

struct RelayExpression {
    enum class Op : std::uint8_t { relay, op_not, op_and, op_or };
    struct Step {
        Op op;
        std::uint8_t relay; // for Op::relay
    };
    std::vector<Step> steps;
    std::string text; // as written

    bool holds(std::uint32_t relays) const;
};

// `relay_of` turns a name into a relay number, or empty for a word that
// names no relay.
using RelayLookup = std::function<std::optional<unsigned>(std::string_view name)>;

// The most "not"s and "("s one inside another, and the most values an
// expression holds at once while it is worked out: "nested more than 32
// deep" past either.
inline constexpr int DEEPEST_RELAY_EXPRESSION = 32;

tools_common::Parsed<RelayExpression> parse_relay_expression(std::string_view text,
                                                             const RelayLookup &relay_of);

} // namespace bench
