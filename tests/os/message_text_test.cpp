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
        {"\xe2\x82\xac \xf0\x9f\x94\x8c \xe4\xb8\xad",
         "\xe2\x82\xac \xf0\x9f\x94\x8c \xe4\xb8\xad"}, // 3 and 4 bytes
        {"", ""},
        // C1 controls: the raw byte (not UTF-8) and the code point U+009B.
        {"a\x9b"
         "2J",
         "a\\x9b2J"},
        {"a\xc2\x9b"
         "2J",
         "a\\xc2\\x9b2J"},
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"}, // U+00A0 is text
        // Not UTF-8: a lone continuation, a cut sequence, an overlong form,
        // a surrogate, a code point past U+10FFFF, bytes that never occur.
        {"\x80", "\\x80"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xe2\x82x", "\\xe2\\x82x"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xfe\xff", "\\xfe\\xff"},
        // Text that breaks the line or turns it around on a terminal.
        {"a\xe2\x80\xa8"
         "b",
         "a\\xe2\\x80\\xa8b"},
        {"\xe2\x80\xae"
         "abc",
         "\\xe2\\x80\\xaeabc"},
        // Escaping twice changes nothing.
        {"a\\x9bb\\n", "a\\x9bb\\n"},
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

TEST(MessageEscape, NulBytesAreShownWhenTheLengthIsGiven)
{
    const std::string text("field\0cut", 9);
    std::string out(64, '#');
    out.resize(message_escape_bytes(text.data(), text.size(), out.data(), out.size()));
    EXPECT_EQ(out, "field\\x00cut");
}

TEST(MessageEscape, WordsLongerThanAnyPathAreCutWithTheirLengthSaid)
{
    const std::string path(MESSAGE_WORD_MAX, 'p');
    const std::string huge(131000, '9');
    struct Case {
        std::string text;
        std::string shown;
    } const cases[] = {
        {"at " + path + " now", "at " + path + " now"},
        // The longest path of bytes that are not UTF-8, once escaped, is kept
        // whole when the message is escaped again.
        {"at " + std::string(4 * MESSAGE_WORD_MAX, 'x') + " now",
         "at " + std::string(4 * MESSAGE_WORD_MAX, 'x') + " now"},
        {"number '" + huge + "' is bad",
         "number '" + std::string(MESSAGE_WORD_SHOWN - 1, '9') + "... (131002 bytes) is bad"},
        {huge, std::string(MESSAGE_WORD_SHOWN, '9') + "... (131000 bytes)"},
    };
    for (const Case &c : cases) {
        std::string out(ESCAPED_MESSAGE_SIZE, '#');
        out.resize(message_escape(c.text.c_str(), out.data(), out.size()));
        EXPECT_EQ(out, c.shown);
    }
}

TEST(MessageEscapeWord, ALongWordIsCutOnAWholeCharacter)
{
    struct Case {
        std::string word;
        std::size_t shown;
        std::string out;
    } const cases[] = {
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd... (5 bytes)"},
        {"ab\xc3\xa4x", 3, "ab... (5 bytes)"},           // not half of a character
        {"ab\x1b[", 3, "ab\\x1b... (4 bytes)"},          // the escape counts one byte
        {"a\xff\xffxyz", 3, "a\\xff\\xff... (6 bytes)"}, // an invalid byte is one
        {std::string("\0\0\0", 3), 8, "\\x00\\x00\\x00"},
    };
    for (const Case &c : cases) {
        std::string out(4 * c.shown + 32, '#');
        out.resize(
            message_escape_word(c.word.data(), c.word.size(), c.shown, out.data(), out.size()));
        EXPECT_EQ(out, c.out) << c.word;
    }
}

} // namespace
