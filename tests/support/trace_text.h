// Lines of a `tovrik-sim trace` listing taken apart: the times first (blank
// when the line has none), then the number column ("=" under it for a
// summary that follows its access), then the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace test_support
{

struct TracedLine {
    std::string mono;         // "12345.678901", empty when the line has no time
    std::string wall;         // "2026-12-22T21:30:00.123456+01:00", empty likewise
    std::string number;       // the access's number, or "=" under the one above
    std::size_t mono_end = 0; // columns just past each field, for alignment
    std::size_t number_end = 0;
    std::string text; // after the number (for "=", after it and its blank)
};

// A listed line; none for a note ("(...)") or a blank line.
inline std::optional<TracedLine> traced_line(const std::string &line)
{
    std::size_t at = 0;
    const auto word = [&](std::size_t &end) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos) {
            end = at = line.size();
            return std::string();
        }
        end = line.find(' ', start);
        if (end == std::string::npos) {
            end = line.size();
        }
        at = end;
        return line.substr(start, end - start);
    };
    TracedLine traced;
    std::size_t end = 0;
    std::string first = word(end);
    if (first.empty() || first.front() == '(') {
        return std::nullopt;
    }
    if (first.find('.') != std::string::npos) {
        traced.mono = first;
        traced.mono_end = end;
        traced.wall = word(end);
        first = word(end);
    }
    traced.number = first;
    traced.number_end = end;
    const std::size_t gap = traced.number == "=" ? 1 : 2;
    traced.text = end + gap <= line.size() ? line.substr(end + gap) : std::string();
    return traced;
}

// `lines` without their wall clock times: each listing works the wall clock
// out anew from the monotonic times, so two listings of the same accesses
// may differ in its last digit.
inline std::vector<std::string> without_wall(std::vector<std::string> lines)
{
    for (std::string &line : lines) {
        const auto traced = traced_line(line);
        if (traced && !traced->wall.empty()) {
            line.erase(line.find(traced->wall, traced->mono_end), traced->wall.size());
        }
    }
    return lines;
}

} // namespace test_support
