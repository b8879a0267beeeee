#include "tools/tovrik-io/arguments.h"

#include <cstdio>
#include <cstring>

#include "tools/common/bench/bench_place.h"

namespace tovrik_io
{
namespace
{

// The board's lines that a bench file may name.
std::optional<bench::LineKind> line_kind(const char *what)
{
    for (const bench::LineKind kind :
         {bench::LineKind::relay, bench::LineKind::input, bench::LineKind::channel}) {
        if (std::strcmp(what, bench::line_word(kind)) == 0) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace

Parsed<unsigned long> parse_number(std::string_view word, const char *what, unsigned long first,
                                   unsigned long last, const char *unit)
{
    const std::string range = tools_common::range_text(first, last, unit);
    const bool digits =
        !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
    // Once past `last` the number stays out of range, however many digits
    // follow; `last` is far below the largest unsigned long, so nothing wraps.
    unsigned long value = 0;
    for (const char c : word) {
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
        return {std::nullopt, tools_common::out_of_range(std::string(what) + " " + escaped(word),
                                                         first, last, unit)};
    }
    return {value, {}};
}

Parsed<std::vector<std::uint16_t>> parse_numbers(const std::vector<std::string> &words,
                                                 const char *what, unsigned last)
{
    std::vector<std::uint16_t> numbers;
    const std::optional<bench::LineKind> kind = line_kind(what);
    for (const std::string &word : words) {
        if (kind) {
            const Parsed<unsigned> line = bench::line_number(word, *kind);
            if (!line) {
                return {std::nullopt, line.error};
            }
            numbers.push_back(static_cast<std::uint16_t>(*line));
            continue;
        }
        const Parsed<unsigned long> number = parse_number(word, what, 0, last);
        if (!number) {
            return {std::nullopt, number.error};
        }
        numbers.push_back(static_cast<std::uint16_t>(*number));
    }
    return {numbers, {}};
}

} // namespace tovrik_io
