// Messages stay one line whatever they quote.
#include "os/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string escaped(const std::string &text, std::size_t size = 256)
{
    std::string out(size, '#');
    const std::size_t length = message_escape(text.c_str(), out.data(), out.size());
    EXPECT_EQ(out[length], '\0');
    return out.substr(0, length);
}

TEST(MessageEscape, ControlCharactersAreShownEscapedAndNothingElseChanges)
{
    struct Case {
        std::string text;
        std::string shown;
    } const cases[] = {
        {"input '1\n' is not a number", "input '1\\n' is not a number"},
        {"\x1b[2J", "\\x1b[2J"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f"},
        {"/tmp/b\xc3\xa4r \\ 100%", "/tmp/b\xc3\xa4r \\ 100%"}, // UTF-8, backslash, percent
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(escaped(c.text), c.shown);
    }
}

TEST(MessageEscape, WhatDoesNotFitIsCutBeforeAWholeEscape)
{
    EXPECT_EQ(escaped("ab\x1b", 6), "ab") << "\\x1b needs 4 bytes and the NUL";
    EXPECT_EQ(escaped("ab\x1b", 7), "ab\\x1b");
    EXPECT_EQ(escaped("abcdef", 4), "abc");
    EXPECT_EQ(escaped("abc", 1), "");
}

} // namespace
