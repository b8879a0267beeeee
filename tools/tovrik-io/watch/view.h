// The live view's screen for one moment, composed from the latest sample:
//
//   row  1  title, the board, the programs using it, the redraw rate
//   rows 3-6  the 32 inputs (31 on the left) and the 20 relays from the
//             relay shadow (19 on the left) under rulers of their numbers;
//             row 7 the lines the bench file names, with their levels
//   rows 8-19 each channel's count and volts, channel 10 also in degC, its
//             name from the bench file, and the limit it lies outside of
//   rows 21-22  the command being typed, and what became of the last one
//   row 24  the keys
//
// Values that changed a moment ago are marked.  A terminal smaller than
// 80x24 gets one line saying how much room the view needs.
#pragma once

#include <vector>

#include "tools/common/board_users.h"

#include <string>

#include "board_sample.h"
#include "watch/entry.h"
#include "watch/marks.h"
#include "watch/screen.h"

namespace tovrik_io
{

inline constexpr int VIEW_ROWS = 24;
inline constexpr int VIEW_COLUMNS = 80;

struct WatchFrame {
    const BoardSample &sample;
    ValueMarks marks;
    const RelayEntry &entry;
    std::string title; // "tovrik-io-sim watch, simulated board"
    // The programs using the board, shown after the title: all of them
    // while the title row and the row below it have room.
    std::vector<tools_common::UserShown> users;
    unsigned rate = 0; // redraws a second at most
    // Who holds the board ("held by process 1234 (python3), stopped"), shown
    // after the title in place of the users while it keeps the view waiting.
    std::string held;
};

// The screen for a terminal of `rows` x `columns`.
ScreenGrid compose_view(const WatchFrame &frame, int rows, int columns);

} // namespace tovrik_io
