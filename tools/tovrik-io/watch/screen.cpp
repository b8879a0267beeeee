/*
 * Holds a screen as one vector of cells, row after row, and checks positions against the grid, so
 * text that runs over an edge is cut rather than wrapped.
 */
#include "watch/screen.h"

namespace tovrik_io
{
namespace
{

const ScreenCell BLANK{};

} // namespace

ScreenGrid::ScreenGrid(int rows, int columns)
    : rows_(rows > 0 ? rows : 0), columns_(columns > 0 ? columns : 0),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_))
{
}

const ScreenCell &ScreenGrid::at(int row, int column) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
        return BLANK;
    }
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

void ScreenGrid::put(int row, int column, std::string_view text, bool marked)
{
    if (row < 0 || row >= rows_) {
        return;
    }
    for (const char c : text) {
        if (column >= columns_) {
            return;
        }
        // Columns left of the grid are skipped but counted: "abc" put at column -2 shows only the
        // c, at column 0.
        if (column >= 0) {
            const bool printable = c >= 0x20 && c <= 0x7E;
            cells_[static_cast<std::size_t>(row * columns_ + column)] = {printable ? c : '?',
                                                                         marked};
        }
        ++column;
    }
}

void ScreenGrid::set(int row, int column, ScreenCell cell)
{
    if (row >= 0 && row < rows_ && column >= 0 && column < columns_) {
        cells_[static_cast<std::size_t>(row * columns_ + column)] = cell;
    }
}

std::string ScreenGrid::row_text(int row) const
{
    std::string text;
    for (int column = 0; column < columns_; ++column) {
        text += at(row, column).ch;
    }
    // On a blank row the search returns npos, and npos + 1 wraps to 0, so everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace tovrik_io
