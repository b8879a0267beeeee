// Terminal bytes as keys: every key one event, its sequence never typed as
// characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tovrik-io/watch/keys.h"

namespace
{

using tovrik_io::decode_keys;
using tovrik_io::EntryKey;

// Flattens the events into one string, so a single comparison checks their number, order and kind.
// A sequence that leaked would show up as extra characters: cursor up and q would give [Aq instead
// of <other>q.
std::string kinds(const std::string &bytes)
{
    std::string text;
    for (const EntryKey &key : decode_keys(bytes)) {
        switch (key.kind) {
        case EntryKey::character:
            text += key.ch;
            break;
        case EntryKey::enter:
            text += "<enter>";
            break;
        case EntryKey::backspace:
            text += "<bs>";
            break;
        case EntryKey::escape:
            text += "<esc>";
            break;
        case EntryKey::other:
            text += "<other>";
            break;
        }
    }
    return text;
}

TEST(DecodeKeys, EachKeyIsOneEvent)
{
    // The character after a sequence shows that decoding stopped at the right byte. Some literals
    // must stay split, because a hex escape takes in every hex digit that follows: "\x01" "5"
    // written as one would be the single byte 0x15.
    const struct {
        const char *bytes;
        const char *keys;
    } cases[] = {
        {"S12\r", "S12<enter>"},
        {"\n\x08\x7f", "<enter><bs><bs>"},
        {"\x1b", "<esc>"},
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
         "<other>3"}, // F1
        {"\x1b"
         "x4",
         "<other>4"}, // Alt-x
        {"\x01"
         "5",
         "<other>5"}, // Ctrl-A
        {"\xc3\xa9"
         "6",
         "<other>6"},         // e acute, UTF-8
        {"\x1b[", "<other>"}, // a sequence cut short
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kinds(c.bytes), c.keys)
            << "bytes " << ::testing::PrintToString(std::string(c.bytes));
    }
}

} // namespace
