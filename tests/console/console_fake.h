// A console for the tests: records every write in order, standard output and
// direct characters apart, and feeds keys from a script.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace console_fake
{

// A script entry that makes one key test answer "no key waiting".
inline constexpr int IDLE = -1;

struct Write {
    bool direct;          // console_direct_char, else standard output
    std::string text;     // what this one call wrote
    std::size_t accesses; // board accesses recorded by the fake board before it
};

// Forgets everything; no keys scripted, no end seen.
void reset();

// The screen is 80x25 until a change: before pass `before_pass` (0 is the
// first; passes are counted by the console's asking whether the screen
// changed) it takes the new size and the console is told of the change.
struct WindowChange {
    std::size_t before_pass;
    int rows;
    int columns;
};
void window_changes(std::vector<WindowChange> changes);

// Keys in order (0..255), with IDLE for a key test that finds none.  When the
// script runs out the test fails and the fake answers q, so a loop that
// should have ended cannot hang the test run.
void keys(std::vector<int> script);

const std::vector<Write> &writes();
std::string standard_output();
std::string direct_output();

// The status console_end was called with, or -1 while it was not called;
// whether anything was written after it.
int end_status();
bool wrote_after_end();

} // namespace console_fake
