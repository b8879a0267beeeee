// The view's relay command line: commands as the console takes them, what
// it shows while they are typed, and the line that says why one was dropped.
#include <gtest/gtest.h>

#include <cctype>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/common/live_keys.h"
#include "watch/entry.h"

namespace
{

using tools_common::decode_live_keys;
using tovrik_io::RelayCommand;
using tovrik_io::RelayEntry;

struct Typed {
    std::vector<RelayCommand> commands; // handed back, in order
    std::string shown;                  // the entry afterwards
    std::string message;
};

Typed type(const std::string &bytes)
{
    RelayEntry entry;
    Typed typed;
    for (const auto &key : decode_live_keys(bytes)) {
        if (const std::optional<RelayCommand> command = entry.key(key)) {
            typed.commands.push_back(*command);
        }
    }
    typed.shown = entry.typed();
    typed.message = entry.message();
    return typed;
}

struct Case {
    const char *keys;
    std::vector<RelayCommand> commands;
    const char *shown;
    const char *message;
};

// The keys typed, as a failure or ctest's list shows the case.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << ::testing::PrintToString(std::string(c.keys));
}

class RelayEntryCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(RelayEntryCase, GivesTheCommandsAndSaysWhat)
{
    const Case &c = GetParam();
    const Typed typed = type(c.keys);
    EXPECT_EQ(typed.commands, c.commands);
    EXPECT_EQ(typed.shown, c.shown);
    EXPECT_EQ(typed.message, c.message);
}

const RelayCommand SET_12{12, true, false};

INSTANTIATE_TEST_SUITE_P(
    Commands, RelayEntryCase,
    ::testing::Values(
        // As the console takes them.
        Case{"S12\r", {SET_12}, "", "relay 12 switched on"},
        Case{"12s\n", {SET_12}, "", "relay 12 switched on"},
        Case{"S1S2\r", {SET_12}, "", "relay 12 switched on"},
        Case{"S012\r", {SET_12}, "", "relay 12 switched on"},
        Case{"c19\r", {{19, false, true}}, "", "relay 19 switched off"},
        Case{"SC5\r", {{5, true, true}}, "", "relay 5 switched on and off"},
        Case{"S0\rC0\r", {{0, true, false}, {0, false, true}}, "", "relay 0 switched off"},
        Case{"\r", {}, "", ""},
        // Shown while typed; Backspace takes one back, Esc all.
        Case{"S1", {}, "S1", ""},
        Case{"S15\x7f"
             "2\r",
             {SET_12},
             "",
             "relay 12 switched on"},
        Case{"S5\x1b", {}, "", ""},
        // Dropped, with the reason.
        Case{"S20\r", {}, "", "relay 20 is out of range 0..19"},
        Case{"S65536\r", {}, "", "relay 65536 is out of range 0..19"},
        Case{"C0099\r", {}, "", "relay 99 is out of range 0..19"},
        Case{"12\r", {}, "", "command 12 dropped: no S or C (S12 sets relay 12, C12 clears it)"},
        Case{"S\r", {}, "", "command S dropped: no relay number (0-19)"},
        Case{"S5x", {}, "", "'x' is not part of a relay command: S or C, a number 0-19, Enter"},
        Case{"S5\x1b[A",
             {},
             "",
             "that key is not part of a relay command: S or C, a number 0-19, Enter"},
        Case{"S0000000000000001",
             {},
             "",
             "command dropped: too long (S or C and a relay number 0-19)"},
        // A new command after a dropped one clears the reason as it starts.
        Case{"S20\rS", {}, "S", ""}),
    // Named by their place and the keys typed, Enter as "Enter" and other
    // controls as "_", so that ctest lists them readably and alike on every run.
    [](const ::testing::TestParamInfo<Case> &param) {
        std::string name = std::to_string(param.index) + "_";
        for (const char *key = param.param.keys; *key != '\0'; ++key) {
            const auto c = static_cast<unsigned char>(*key);
            name += c == '\r' || c == '\n' ? std::string("Enter")
                    : std::isalnum(c) != 0 ? std::string(1, static_cast<char>(c))
                                           : std::string("_");
        }
        return name;
    });

} // namespace
