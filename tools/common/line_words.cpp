/*
 * Turns words of text into numbers, lists of lines, on/off levels and durations in milliseconds.
 * Each parser answers with a Parsed that holds either the value or a message quoting the word and
 * telling what was expected, and the first bad word ends the work. parse_lines cuts a word at its
 * commas and gives the pieces to parse_piece, which leans on parse_number for single numbers and
 * for both ends of a range. line_bits then packs such a list into one 32-bit word.
 */
#include "tools/common/line_words.h"

#include <cctype>

#include "tools/common/tool_text.h"

namespace tools_common
{
namespace
{

Parsed<std::vector<std::uint16_t>> refused(std::string message)
{
    return {std::nullopt, std::move(message)};
}

// One piece of a list: "5" or "0-7".
Parsed<std::vector<std::uint16_t>> parse_piece(std::string_view piece, std::string_view word,
                                               const char *what, unsigned last)
{
    // Only the first dash splits: "1-2-3" becomes "1" and "2-3", and the second half is refused as
    // no number.
    const std::size_t dash = piece.find('-');
    // "-1" is no range: a word starting with '-' is a bad number.
    if (dash == std::string_view::npos || dash == 0) {
        const Parsed<unsigned long> number = parse_number(piece, what, 0, last);
        if (!number) {
            // A bad piece of a longer list is told as a bad list, quoting the whole word: for
            // "3,x" the message shows '3,x', not 'x'. The test looks for parse_number's own
            // wording, so the two texts must change together.
            if (piece != word && number.error.find("is not a number") != std::string::npos) {
                return refused(std::string(what) + " '" + escaped(word) +
                               "' is not a list of numbers " + range_text(0, last) +
                               " (like 3,5,9 or 0-7)");
            }
            return refused(number.error);
        }
        return {std::vector<std::uint16_t>{static_cast<std::uint16_t>(*number)}, {}};
    }
    const Parsed<unsigned long> from = parse_number(piece.substr(0, dash), what, 0, last);
    const Parsed<unsigned long> to = parse_number(piece.substr(dash + 1), what, 0, last);
    if (!from || !to) {
        const std::string &error = !from ? from.error : to.error;
        // "0-" has an empty upper end and is told as no range. An end that is a number but too
        // large, as in "0-99" with `last` 31, keeps parse_number's out-of-range message.
        if (error.find("is not a number") != std::string::npos) {
            return refused(std::string(what) + " range '" + escaped(word) +
                           "' is not two numbers " + range_text(0, last) + " like 0-7");
        }
        return refused(error);
    }
    if (*to < *from) {
        return refused(std::string(what) + " range '" + escaped(piece) + "' goes down: write " +
                       std::to_string(*to) + "-" + std::to_string(*from));
    }
    std::vector<std::uint16_t> lines;
    // The counter is wider than the list's elements: a 16-bit one would wrap after 65535 and never
    // pass an upper end of 65535.
    for (unsigned long line = *from; line <= *to; ++line) {
        lines.push_back(static_cast<std::uint16_t>(line));
    }
    return {lines, {}};
}

} // namespace

// Both ends of the range are included. An empty word, a sign or a space makes the word no number;
// leading zeros are read as decimal, so "007" is 7.
Parsed<unsigned long> parse_number(std::string_view word, const char *what, unsigned long first,
                                   unsigned long last, const char *unit)
{
    const std::string range = range_text(first, last, unit);
    const bool digits =
        !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
    // Once past `last` the number stays out of range, however many digits
    // follow; `last` is far below the largest unsigned long, so nothing wraps.
    unsigned long value = 0;
    for (const char c : word) {
        // With `last` 100, "1000000" is read as 1, 10, 100, 1000 and stops there, which is enough
        // to know it is too large.
        if (!digits || value > last) {
            break;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!digits) {
        return {std::nullopt,
                std::string(what) + " '" + escaped(word) + "' is not a number " + range};
    }
    if (value < first || value > last) {
        return {std::nullopt,
                out_of_range(std::string(what) + " " + escaped(word), first, last, unit)};
    }
    return {value, {}};
}

Parsed<std::vector<std::uint16_t>> parse_numbers(const std::vector<std::string> &words,
                                                 const char *what, unsigned last)
{
    std::vector<std::uint16_t> numbers;
    // Order and duplicates are kept, and no words give an empty list, not an error.
    for (const std::string &word : words) {
        const Parsed<unsigned long> number = parse_number(word, what, 0, last);
        if (!number) {
            return {std::nullopt, number.error};
        }
        numbers.push_back(static_cast<std::uint16_t>(*number));
    }
    return {numbers, {}};
}

// Lists the lines in the order written, duplicates included: "5,0-2" gives 5, 0, 1, 2.
Parsed<std::vector<std::uint16_t>> parse_lines(const std::vector<std::string> &words,
                                               const char *what, unsigned last)
{
    std::vector<std::uint16_t> lines;
    for (const std::string &word : words) {
        // "all" counts only as a whole word; in "all,3" it is a piece like any other and fails as
        // no number.
        if (word == "all") {
            for (unsigned line = 0; line <= last; ++line) {
                lines.push_back(static_cast<std::uint16_t>(line));
            }
            continue;
        }
        std::string_view rest = word;
        while (true) {
            // Without a comma the piece is all that is left. "3," leaves an empty last piece,
            // which is refused.
            const std::size_t comma = rest.find(',');
            const Parsed<std::vector<std::uint16_t>> piece =
                parse_piece(rest.substr(0, comma), word, what, last);
            if (!piece) {
                return piece;
            }
            lines.insert(lines.end(), piece.value->begin(), piece.value->end());
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    return {lines, {}};
}

Parsed<bool> parse_level(std::string_view word, const char *what)
{
    std::string lower;
    for (const char c : word) {
        // tolower is undefined for a negative char, hence the step through unsigned char.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "1" || lower == "on" || lower == "high") {
        return {true, {}};
    }
    if (lower == "0" || lower == "off" || lower == "low") {
        return {false, {}};
    }
    return {std::nullopt,
            std::string(what) + " " + quoted(word) + " is not 0 or 1, off or on, low or high"};
}

Parsed<unsigned long> parse_duration_ms(std::string_view word, const char *what,
                                        unsigned long first, unsigned long last)
{
    const auto refused = [&] {
        return Parsed<unsigned long>{
            std::nullopt, std::string(what) + " " + quoted(word) + " is not a duration " +
                              range_text(first, last, "ms") + " (like 200, 200ms or 1.5s)"};
    };
    // The number, and its unit after it.
    std::size_t end = 0;
    while (end < word.size() &&
           (std::isdigit(static_cast<unsigned char>(word[end])) || word[end] == '.')) {
        ++end;
    }
    const std::string_view number = word.substr(0, end);
    std::string unit;
    for (const char c : word.substr(end)) {
        unit += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    // At least one digit is needed on each side of a point, so ".5s" and "5." are refused, as is a
    // second point. No unit means milliseconds.
    if (whole.empty() || fraction.find('.') != std::string_view::npos ||
        (point != std::string_view::npos && fraction.empty()) ||
        (unit != "" && unit != "ms" && unit != "s")) {
        return refused();
    }
    // Milliseconds: the digits of a whole number of them, past `last` kept
    // out of range however many follow.
    const std::size_t shift = unit == "s" ? 3 : 0;
    // Digits finer than a millisecond must be zeros: "1.2340s" passes, "1.2345s" and "1.5ms" do
    // not.
    if (fraction.size() > shift &&
        fraction.substr(shift).find_first_not_of('0') != std::string_view::npos) {
        return {std::nullopt,
                std::string(what) + " " + quoted(word) + " is not a whole number of milliseconds"};
    }
    std::string digits(whole);
    // Moves the point by padding the fraction to three digits for seconds: "1.5s" becomes "1" and
    // "500", that is 1500. This stays in whole numbers, with no rounding.
    for (std::size_t i = 0; i < shift; ++i) {
        digits += i < fraction.size() ? fraction[i] : '0';
    }
    unsigned long value = 0;
    for (const char c : digits) {
        if (value > last) {
            break;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value < first || value > last) {
        return {std::nullopt,
                out_of_range(std::string(what) + " " + escaped(word), first, last, "ms")};
    }
    return {value, {}};
}

bool grammar_word(std::string_view word)
{
    for (const char *reserved : GRAMMAR_WORDS) {
        if (word == reserved) {
            return true;
        }
    }
    return false;
}

std::uint32_t line_bits(const std::vector<std::uint16_t> &lines)
{
    std::uint32_t bits = 0;
    for (const std::uint16_t line : lines) {
        // Shifting a 32-bit value by 32 or more is undefined, so lines from 32 on add no bit.
        bits |= line < 32 ? 1u << line : 0u;
    }
    return bits;
}

} // namespace tools_common
