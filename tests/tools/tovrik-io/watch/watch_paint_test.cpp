// The painter's bytes, played into a real terminal emulator (libvterm), must
// leave exactly the wanted screen, characters and marks, however the
// screens before it looked; and a screen that did not change costs nothing.
#include <gtest/gtest.h>

#include <vterm.h>

#include <random>
#include <string>

#include "watch/paint.h"

namespace
{

using tovrik_io::ScreenCell;
using tovrik_io::ScreenGrid;
using tovrik_io::ScreenPainter;

// A libvterm terminal kept in memory: feed() plays bytes into it, and at() and differs_from() read
// back what a user would see. It owns vt_, so it cannot be copied, or two destructors would free
// the same terminal.
class Emulator
{
  public:
    Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns)
    {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    void feed(const std::string &bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // libvterm reports a cell that was never written, or was erased, as character 0. Reading it as
    // a space lets it equal a blank cell of the wanted grid. Reverse video is the only attribute
    // that counts as a mark.
    ScreenCell at(int row, int column) const
    {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        const char ch = cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
        return {ch, cell.attrs.reverse != 0};
    }

    // "" when the emulator shows `wanted`, else the first cell that differs.
    std::string differs_from(const ScreenGrid &wanted) const
    {
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                const ScreenCell shown = at(row, column);
                const ScreenCell &want = wanted.at(row, column);
                if (shown != want) {
                    return "row " + std::to_string(row) + " column " + std::to_string(column) +
                           ": shows '" + shown.ch + (shown.marked ? "' marked" : "'") +
                           ", wanted '" + want.ch + (want.marked ? "' marked" : "'");
                }
            }
        }
        return "";
    }

  private:
    VTerm *vt_;
    VTermScreen *screen_;
    int rows_;
    int columns_;
};

TEST(ScreenPainter, AnySequenceOfScreensEndsOnTheWantedOne)
{
    constexpr int ROWS = 24;
    constexpr int COLUMNS = 80;
    // A fixed seed, so a failing frame comes back as the same frame on the next run.
    std::mt19937 random(12345);
    Emulator emulator(ROWS, COLUMNS);
    // Leaves characters on the screen and reverse video switched on, so the first paint passes
    // only if it clears both.
    emulator.feed("junk left by an earlier program\x1b[7m in reverse");
    ScreenPainter painter;
    ScreenGrid wanted(ROWS, COLUMNS);
    for (int frame = 0; frame < 300; ++frame) {
        // A few scattered cells, a run, and now and then the last column and
        // the bottom-right cell, where terminals wrap.
        const int changes = static_cast<int>(random() % 12);
        for (int change = 0; change < changes; ++change) {
            const int row = static_cast<int>(random() % ROWS);
            // Every seventh frame starts all its runs in the last column, so those longer than one
            // character reach past the right edge.
            const int column = frame % 7 == 0 ? COLUMNS - 1 : static_cast<int>(random() % COLUMNS);
            // '!' plus 0 to 89 gives '!' to 'z': printable ASCII, never a space or a control.
            const char ch = static_cast<char>('!' + random() % 90);
            const int length = static_cast<int>(random() % 8) + 1;
            wanted.put(row, column, std::string(static_cast<std::size_t>(length), ch),
                       random() % 3 == 0);
        }
        if (frame % 50 == 49) {
            wanted.put(ROWS - 1, COLUMNS - 1, "#");
        }
        emulator.feed(painter.paint(wanted));
        // Stops at the first wrong frame, since each paint builds on what the painter believes the
        // earlier ones left.
        ASSERT_EQ(emulator.differs_from(wanted), "") << "after frame " << frame;
    }
}

TEST(ScreenPainter, AnUnchangedScreenCostsNothingAndOneCellFewBytes)
{
    ScreenPainter painter;
    ScreenGrid wanted(24, 80);
    wanted.put(5, 9, "00000000000000000000000000000000");
    ASSERT_FALSE(painter.paint(wanted).empty());
    EXPECT_EQ(painter.paint(wanted), "");

    wanted.put(5, 40, "1", true);
    // Row 5, column 40 counted from 0 is 6;41 to the terminal. Reverse video is switched off again
    // after the cell, which is why the unmarked "1" below needs no attribute bytes.
    EXPECT_EQ(painter.paint(wanted), "\x1b[6;41H\x1b[7m1\x1b[27m");
    EXPECT_EQ(painter.paint(wanted), "");
    wanted.put(5, 40, "1", false);
    EXPECT_EQ(painter.paint(wanted), "\x1b[6;41H1");
}

TEST(ScreenPainter, NearRunsGoOutAsOneAndFarOnesAsTwo)
{
    ScreenPainter painter;
    ScreenGrid wanted(24, 80);
    wanted.put(3, 0, "abcdefghijklmnopqrstuvwxyz");
    painter.paint(wanted);
    wanted.put(3, 2, "C");
    wanted.put(3, 5, "F"); // two unchanged cells between: rewritten
    wanted.put(3, 20, "U");
    // After the move to column 3, "de" is written again because two characters are shorter than a
    // cursor move. F leaves the cursor at column 6 counted from 0, and 14 to the right is column
    // 20, where U goes.
    EXPECT_EQ(painter.paint(wanted), "\x1b[4;3HCdeF\x1b[14CU");
}

TEST(ScreenPainter, AfterForgetOrANewSizeTheScreenIsClearedAndDrawnWhole)
{
    ScreenPainter painter;
    ScreenGrid wanted(24, 80);
    wanted.put(0, 0, "title");
    painter.paint(wanted);
    painter.forget();
    // Attributes are reset before the clear, and the title follows without a move because the
    // cursor is already home. Blank cells are not sent.
    EXPECT_EQ(painter.paint(wanted), "\x1b[m\x1b[H\x1b[2Jtitle");

    ScreenGrid wider(30, 100);
    wider.put(0, 0, "title");
    EXPECT_EQ(painter.paint(wider), "\x1b[m\x1b[H\x1b[2Jtitle");
    EXPECT_EQ(painter.paint(wider), "");
}

} // namespace
