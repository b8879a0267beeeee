// Start-up and main loop.  The console state lives here for the whole run.
#include "test_console.h"

#include <cstdint>

#include "console_services.h"
#include "console_state.h"
#include "relay_entry.h"
#include "status_block.h"
#include <tovrik.h>

namespace
{

constexpr int ESC = 27;

// Lines 6 to 9: the column rulers above the digits of line 10 (inputs 31..0,
// two blanks, relays 19..0).
constexpr const char *HEADER_LINES[] = {
    "             Inputs                      Outputs",
    "3322222222221111111111            1111111111",
    "10987654321098765432109876543210  98765432109876543210",
    "--------------------------------  --------------------",
};

// Line 1.  At start-up the board is initialised between the banner and the
// version line; a repaint writes the same text without it.
void draw_banner(void)
{
    console_printf("%c[2J%c[H", ESC, ESC);
    console_line("Tovrik Test Program");
}

// Lines 2 to 9; the cursor then stands in column 1 of line 10.
void draw_rest_of_header(std::int16_t version)
{
    console_printf("Driver version is %d.%d\n\n", version / 10, version % 10);
    console_line("Enter Sxx<enter> or Cxx<enter> to set or clear relays (xx=0-19)\n");
    for (const char *line : HEADER_LINES) {
        console_line(line);
    }
}

// In place of header and block while the screen is too small; the cursor then
// stands in column 1 of line 2, where Q's move down starts.
void draw_too_small(int rows, int columns)
{
    console_printf("%c[2J%c[H", ESC, ESC);
    console_printf("Terminal %dx%d too small: needs %dx%d (q quits)\n", columns, rows,
                   SCREEN_COLUMNS, SCREEN_ROWS);
}

// After the window changed: the whole screen again, or the notice.  Returns
// whether the status block is to be drawn.
bool repaint(std::int16_t version)
{
    int rows = 0;
    int columns = 0;
    if (console_screen_size(&rows, &columns) && !screen_fits(rows, columns)) {
        draw_too_small(rows, columns);
        return false;
    }
    draw_banner();
    draw_rest_of_header(version);
    return true;
}

bool is_quit(unsigned char code)
{
    return code == 'q' || code == 'Q';
}

} // namespace

bool screen_fits(int rows, int columns)
{
    return rows >= SCREEN_ROWS && columns >= SCREEN_COLUMNS;
}

int run_test_console(void)
{
    ConsoleState state = CONSOLE_STATE_START;
    draw_banner();
    io_init(0);
    const auto version = static_cast<std::int16_t>(io_version(0));
    draw_rest_of_header(version);
    bool block_shown = true;
    // At the top of every pass the cursor is at column 1 of line 10: the
    // header leaves it there, entry_key writes nothing, and the block returns
    // it there (while the screen is too small, at column 1 of line 2, under
    // the notice).  The quit sequence counts on this.
    for (;;) {
        // A board lost under the console ends it as Q does, with status 1;
        // the program entry then says why.
        if (tovrik_check(nullptr, 0) != 0) {
            console_printf("%c[18B", ESC);
            return console_end(1);
        }
        if (console_screen_changed()) {
            block_shown = repaint(version);
        }
        if (console_key_waiting()) {
            const unsigned char code = console_key_read();
            if (is_quit(code)) {
                console_printf("%c[18B", ESC);
                return console_end(0);
            }
            entry_key(&state, code);
        }
        if (block_shown) {
            draw_status_block(state.relay_mirror);
        }
    }
}
