// What a parser of the tools' words hands back: the value, or one line
// saying what is wrong with the text.
#pragma once

#include <optional>
#include <string>

namespace tools_common
{

template <typename T> struct Parsed {
    std::optional<T> value;
    std::string error; // set when value is empty

    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
};

} // namespace tools_common
