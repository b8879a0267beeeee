// Terminal bytes as the live views' keys: every key one event, its sequence
// never typed as characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/live_keys.h"

namespace
{

using tools_common::decode_live_keys;
using tools_common::LiveKey;

std::string kinds(const std::string &bytes)
{
    std::string text;
    for (const LiveKey &key : decode_live_keys(bytes)) {
        switch (key.kind) {
        case LiveKey::character:
            text += key.ch;
            break;
        case LiveKey::enter:
            text += "<enter>";
            break;
        case LiveKey::backspace:
            text += "<bs>";
            break;
        case LiveKey::escape:
            text += "<esc>";
            break;
        case LiveKey::other:
            text += "<other>";
            break;
        }
    }
    return text;
}

TEST(LiveKeys, EachKeyIsOneEvent)
{
    const struct {
        const char *bytes;
        const char *keys;
    } cases[] = {
        {"S12\r", "S12<enter>"},
        {"\n\x08\x7f", "<enter><bs><bs>"},
        {"\x1b", "<esc>"},
        {"q\x1b", "q<esc>"}, // a lone Esc is the last byte of its read
        {"\x1b[A"
         "q",
         "<other>q"}, // cursor up
        {"\x1b[15~"
         "1",
         "<other>1"}, // F5
        {"\x1b[1;5C"
         "2",
         "<other>2"}, // Ctrl-Right
        {"\x1bOP"
         "3",
         "<other>3"},          // F1
        {"\x1bOq", "<other>"}, // keypad 1 in application mode: not a q
        {"\x1b"
         "x4",
         "<other>4"},            // Alt-x
        {"\x1b\x1b", "<other>"}, // Alt-Esc
        {"\x01"
         "5",
         "<other>5"}, // Ctrl-A
        {"\xc3\xa9"
         "6",
         "<other>6"},                // e acute, UTF-8
        {"\xe2\x82\xac", "<other>"}, // euro sign, three bytes
        {"\x80"
         "7",
         "<other>7"},         // a stray continuation byte
        {"\x1b[", "<other>"}, // a sequence cut short
        {"\x1bO", "<other>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kinds(c.bytes), c.keys)
            << "bytes " << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(LiveKeys, OnlyATypedQEndsAView)
{
    const struct {
        const char *bytes;
        bool quits;
    } cases[] = {
        {"q", true}, {"Q", true}, {"x", false}, {"\x1bOq", false}, {"\x1bq", false},
    };
    for (const auto &c : cases) {
        bool quits = false;
        for (const LiveKey &key : decode_live_keys(c.bytes)) {
            quits = quits || tools_common::is_quit_key(key);
        }
        EXPECT_EQ(quits, c.quits) << "bytes " << ::testing::PrintToString(std::string(c.bytes));
    }
}

} // namespace
