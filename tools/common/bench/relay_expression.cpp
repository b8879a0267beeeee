/*
 * Compiles a relay expression into postfix steps and evaluates them against a word of relay bits.
 * The reader works with one word of lookahead and resolves names to numbers while parsing, so
 * evaluation needs no bench. Two separate limits apply: the reader bounds its own recursion, and
 * parse_relay_expression() then bounds the values held at once. holds() relies on the second,
 * because its stack has a fixed size and is not checked as it runs.
 */
#include "tools/common/bench/relay_expression.h"

#include <cctype>

#include "tools/common/tool_text.h"

namespace bench
{
namespace
{

std::string too_deep()
{
    return "nested more than " + std::to_string(DEEPEST_RELAY_EXPRESSION) + " deep";
}

// Recursive descent: or-terms of and-terms of (not)* factors.
class ExpressionReader
{
  public:
    // Keeps a view and a reference, not copies, so the text and the lookup must outlive the
    // reader.
    ExpressionReader(std::string_view text, const RelayLookup &relay_of)
        : text_(text), relay_of_(relay_of)
    {
    }

    tools_common::Parsed<RelayExpression> read()
    {
        // Loads the first word. From here on each parsing method expects word_ to be the word it
        // starts with, and on success leaves it at the first word it did not use.
        next();
        either();
        // Catches words left over after a complete expression: in "a b" the parse ends after a,
        // and b is reported.
        if (error_.empty() && !word_.empty()) {
            fail("'" + tools_common::escaped(word_) + "' where the expression should end");
        }
        if (!error_.empty()) {
            return {std::nullopt,
                    "relay expression '" + tools_common::escaped(text_) + "': " + error_};
        }
        out_.text = std::string(text_);
        return {out_, {}};
    }

  private:
    void next()
    {
        // Only spaces separate words, and a parenthesis is a word by itself, so "not(a)" reads as
        // four words. At the end of the text word_ becomes empty, which the other methods take as
        // the end.
        while (at_ < text_.size() && text_[at_] == ' ') {
            ++at_;
        }
        const std::size_t start = at_;
        if (at_ < text_.size() && (text_[at_] == '(' || text_[at_] == ')')) {
            ++at_;
        } else {
            while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '(' &&
                   text_[at_] != ')') {
                ++at_;
            }
        }
        word_ = text_.substr(start, at_ - start);
    }

    void fail(const std::string &what)
    {
        // Keeps the first error, as later ones would only follow from it. The loops and factor()
        // stop once it is set, and read() then discards the steps gathered so far.
        if (error_.empty()) {
            error_ = what;
        }
    }

    // Lowest precedence, since each side is a whole both(): "a or b and c" becomes a b c and or.
    // The operator is pushed after its right side, which gives the postfix order. Repeated "or"s
    // loop instead of recursing, so a long chain costs no depth.
    void either()
    {
        both();
        while (error_.empty() && word_ == "or") {
            next();
            both();
            out_.steps.push_back({RelayExpression::Op::op_or, 0});
        }
    }

    void both()
    {
        factor();
        while (error_.empty() && word_ == "and") {
            next();
            factor();
            out_.steps.push_back({RelayExpression::Op::op_and, 0});
        }
    }

    // A "not" or a "(" one level deeper; false (and the expression
    // refused) past the deepest, before the recursion goes further.
    bool deeper()
    {
        if (++depth_ > DEEPEST_RELAY_EXPRESSION) {
            fail(too_deep());
            return false;
        }
        return true;
    }

    void factor()
    {
        if (!error_.empty()) {
            return;
        }
        // Binds to the next factor alone, so "not a and b" means (not a) and b. The inner factor()
        // has already moved past its last word, so no next() follows.
        if (word_ == "not") {
            if (deeper()) {
                next();
                factor();
                out_.steps.push_back({RelayExpression::Op::op_not, 0});
                --depth_;
            }
            return;
        }
        if (word_ == "(") {
            if (deeper()) {
                next();
                either();
                // either() stops at the first word it cannot use, and only a ")" fits here; "(a b"
                // is therefore reported as unclosed.
                if (error_.empty() && word_ != ")") {
                    fail("a '(' is never closed");
                }
                next();
                --depth_;
            }
            return;
        }
        if (word_.empty()) {
            fail("a relay's name is missing at the end");
            return;
        }
        // These words are reserved, as is "not" above: a relay with such a name cannot be used in
        // an expression.
        if (word_ == ")" || word_ == "and" || word_ == "or") {
            fail("'" + std::string(word_) + "' where a relay's name should be");
            return;
        }
        const std::optional<unsigned> relay = relay_of_(word_);
        if (!relay) {
            fail("'" + tools_common::escaped(word_) + "' names no relay of the bench");
            return;
        }
        // The number must be below 32, because holds() shifts a 32-bit word by it.
        out_.steps.push_back({RelayExpression::Op::relay, static_cast<std::uint8_t>(*relay)});
        next();
    }

    std::string_view text_;
    const RelayLookup &relay_of_;
    std::size_t at_ = 0;
    std::string_view word_;
    std::string error_;
    int depth_ = 0;
    RelayExpression out_;
};

} // namespace

bool RelayExpression::holds(std::uint32_t relays) const
{
    // The steps are checked when read, so the stack never runs short: far
    // more than any bench writes, and deeper ones are refused.
    bool stack[DEEPEST_RELAY_EXPRESSION];
    // The number of values held; the top one is at depth - 1. For a binary operator the decrement
    // leaves the right operand at stack[depth] and puts the result in place of the left.
    int depth = 0;
    for (const Step &step : steps) {
        switch (step.op) {
        case Op::relay:
            stack[depth++] = ((relays >> step.relay) & 1u) != 0;
            break;
        case Op::op_not:
            stack[depth - 1] = !stack[depth - 1];
            break;
        case Op::op_and:
            --depth;
            stack[depth - 1] = stack[depth - 1] && stack[depth];
            break;
        case Op::op_or:
            --depth;
            stack[depth - 1] = stack[depth - 1] || stack[depth];
            break;
        }
    }
    // An expression without steps ends at depth 0 and does not hold, so a default-constructed one
    // is false for any relays.
    return depth == 1 && stack[0];
}

tools_common::Parsed<RelayExpression> parse_relay_expression(std::string_view text,
                                                             const RelayLookup &relay_of)
{
    auto parsed = ExpressionReader(text, relay_of).read();
    if (!parsed) {
        return parsed;
    }
    // Replays the steps counting values only: a relay adds one, "not" changes nothing, "and" and
    // "or" turn two into one. The nesting limit alone is not enough: 16 nested rounds of "a or b
    // and (" leave 32 values waiting, and the innermost relay would be the 33rd.
    int depth = 0;
    for (const RelayExpression::Step &step : parsed.value->steps) {
        depth += step.op == RelayExpression::Op::relay    ? 1
                 : step.op == RelayExpression::Op::op_not ? 0
                                                          : -1;
        if (depth > DEEPEST_RELAY_EXPRESSION) {
            return {std::nullopt,
                    "relay expression '" + tools_common::escaped(text) + "': " + too_deep()};
        }
    }
    return parsed;
}

} // namespace bench
