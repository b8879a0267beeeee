#include "watch/paint.h"

namespace tovrik_io
{
namespace
{

// Plain attributes, cursor home, whole screen cleared.
constexpr const char *CLEAR_SCREEN = "\x1b[m\x1b[H\x1b[2J";
constexpr const char *MARK_ON = "\x1b[7m";
constexpr const char *MARK_OFF = "\x1b[27m";

// Unchanged cells between two changed runs of a row are written again when
// there are at most this many: cheaper than the cursor move that skips them.
constexpr int MERGE_GAP = 4;

} // namespace

void ScreenPainter::move_to(std::string &out, int row, int column) const
{
    if (row == cursor_row_ && column == cursor_column_) {
        return;
    }
    if (row == cursor_row_ && column > cursor_column_) {
        const int step = column - cursor_column_;
        out += step == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(step) + "C";
        return;
    }
    out += "\x1b[" + std::to_string(row + 1);
    out += column == 0 ? std::string("H") : ";" + std::to_string(column + 1) + "H";
}

std::string ScreenPainter::paint(const ScreenGrid &wanted)
{
    std::string out;
    if (!known_ || shown_.rows() != wanted.rows() || shown_.columns() != wanted.columns()) {
        out += CLEAR_SCREEN;
        shown_ = ScreenGrid(wanted.rows(), wanted.columns());
        known_ = true;
        cursor_row_ = 0;
        cursor_column_ = 0;
    }
    const int columns = wanted.columns();
    bool marked = false; // the terminal's reverse video, plain after CLEAR_SCREEN and every paint
    for (int row = 0; row < wanted.rows(); ++row) {
        int column = 0;
        while (column < columns) {
            if (shown_.at(row, column) == wanted.at(row, column)) {
                ++column;
                continue;
            }
            // A run from here to the last changed cell that is not set apart
            // by a longer gap of unchanged cells.
            int end = column + 1;
            for (int next = end; next < columns && next - end <= MERGE_GAP; ++next) {
                if (shown_.at(row, next) != wanted.at(row, next)) {
                    end = next + 1;
                }
            }
            move_to(out, row, column);
            for (int cell = column; cell < end; ++cell) {
                const ScreenCell &want = wanted.at(row, cell);
                if (want.marked != marked) {
                    out += want.marked ? MARK_ON : MARK_OFF;
                    marked = want.marked;
                }
                out += want.ch;
            }
            for (int cell = column; cell < end; ++cell) {
                shown_.set(row, cell, wanted.at(row, cell));
            }
            cursor_row_ = end < columns ? row : -1;
            cursor_column_ = end < columns ? end : -1;
            column = end;
        }
    }
    if (marked) {
        out += MARK_OFF;
    }
    return out;
}

} // namespace tovrik_io
