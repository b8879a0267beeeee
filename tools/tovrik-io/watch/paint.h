// Bringing a terminal from what it shows to a wanted screen with as few
// bytes as it takes: the painter keeps a copy of what it last sent, and
// writes only the runs of cells that differ, with the cursor moves and
// reverse-video switches between them.  A screen that did not change costs
// nothing.
//
// The painter assumes that everything it returns reaches the terminal, so
// the caller sends one paint whole before asking for the next; asking late
// costs nothing, since the next paint goes straight to the latest screen.
#pragma once

#include <string>

#include "watch/screen.h"

namespace tovrik_io
{

class ScreenPainter
{
  public:
    // The bytes that turn the terminal into `wanted`.  Empty when it shows
    // `wanted` already.  The first paint, the first after forget() and one
    // of another size start by clearing the screen.  Leaves the terminal's
    // attributes plain; the cursor is wherever the last run ended (keep it
    // hidden).
    std::string paint(const ScreenGrid &wanted);

    // True when a paint of `wanted` would write anything.
    bool differs(const ScreenGrid &wanted) const { return !known_ || !(shown_ == wanted); }

    // What the terminal shows is no longer known (a resize, a stop and
    // continue): the next paint clears it and draws everything.
    void forget() { known_ = false; }

  private:
    void move_to(std::string &out, int row, int column) const;

    ScreenGrid shown_;
    bool known_ = false;
    // Where the terminal's cursor is; unknown after the last column was
    // written (the terminal may wrap there or not).
    int cursor_row_ = -1;
    int cursor_column_ = -1;
};

} // namespace tovrik_io
