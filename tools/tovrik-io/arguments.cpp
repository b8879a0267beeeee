#include "arguments.h"

#include <cstring>
#include <optional>
#include <string_view>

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

// A word that only numbers, ranges and lists are made of: the shared
// parser's to judge; anything else is a name or nothing.
bool number_word(std::string_view word)
{
    return word == "all" || word.find_first_not_of("0123456789-") == std::string_view::npos;
}

} // namespace

Parsed<std::vector<std::uint16_t>> parse_numbers(const std::vector<std::string> &words,
                                                 const char *what, unsigned last)
{
    const std::optional<bench::LineKind> kind = line_kind(what);
    if (!kind) {
        return tools_common::parse_numbers(words, what, last);
    }
    std::vector<std::uint16_t> numbers;
    for (const std::string &word : words) {
        const Parsed<unsigned> line = bench::line_number(word, *kind);
        if (!line) {
            return {std::nullopt, line.error};
        }
        numbers.push_back(static_cast<std::uint16_t>(*line));
    }
    return {numbers, {}};
}

Parsed<std::vector<std::uint16_t>> parse_lines(const std::vector<std::string> &words,
                                               const char *what, unsigned last)
{
    const std::optional<bench::LineKind> kind = line_kind(what);
    if (!kind) {
        return tools_common::parse_lines(words, what, last);
    }
    std::vector<std::uint16_t> lines;
    for (const std::string &word : words) {
        // The names in a list become their numbers; the shared parser then
        // takes the word as any other.
        std::string numbered;
        bool named = false;
        std::string_view rest = word;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view part = rest.substr(0, comma);
            if (const auto line = bench::current().find(*kind, part)) {
                numbered += std::to_string(*line);
                named = true;
            } else {
                numbered += part;
            }
            if (comma == std::string_view::npos) {
                break;
            }
            numbered += ',';
            rest.remove_prefix(comma + 1);
        }
        // One word that is neither: refused as not a number or a name.
        if (!named && !number_word(word) && word.find(',') == std::string::npos) {
            return {std::nullopt, bench::line_number(word, *kind).error};
        }
        const auto parsed = tools_common::parse_lines({named ? numbered : word}, what, last);
        if (!parsed) {
            return parsed;
        }
        lines.insert(lines.end(), parsed.value->begin(), parsed.value->end());
    }
    return {lines, {}};
}

} // namespace tovrik_io
