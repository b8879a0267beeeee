// What a screen shows, cell by cell: the live view composes the screen it
// wants in one of these, and keeps another of what the terminal was last
// sent, so that only the cells that differ are written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrik_io
{

// One character cell: a printable ASCII character, shown plain or marked
// (reverse video: a value that changed a moment ago).
struct ScreenCell {
    char ch = ' ';
    bool marked = false;
    friend bool operator==(const ScreenCell &, const ScreenCell &) = default;
};

class ScreenGrid
{
  public:
    ScreenGrid() = default;
    ScreenGrid(int rows, int columns); // every cell blank and plain

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Row and column from 0.  Cells outside the grid read as blank.
    const ScreenCell &at(int row, int column) const;

    // Writes `text` from (row, column) onwards on that row; whatever would
    // fall outside the grid is left out.  Characters other than printable
    // ASCII are written as '?', so that a cell never holds a control.
    void put(int row, int column, std::string_view text, bool marked = false);

    // One cell as it is (a painter's copy of what it sent); outside the
    // grid nothing.
    void set(int row, int column, ScreenCell cell);

    // The text of one row, trailing blanks removed (for tests and messages).
    std::string row_text(int row) const;

    friend bool operator==(const ScreenGrid &, const ScreenGrid &) = default;

  private:
    int rows_ = 0;
    int columns_ = 0;
    std::vector<ScreenCell> cells_;
};

} // namespace tovrik_io
