// Start-up and main loop.  The console state lives here for the whole run.
#include "console/test_console.h"

#include <cstdint>

#include "console/console_services.h"
#include "console/console_state.h"
#include "console/relay_entry.h"
#include "console/status_block.h"
#include <tovrik.h>

namespace {

constexpr int ESC = 27;

// Lines 6 to 9: the column rulers above the digits of line 10 (inputs 31..0,
// two blanks, relays 19..0).
constexpr const char *HEADER_LINES[] = {
    "             Inputs                      Outputs",
    "3322222222221111111111            1111111111",
    "10987654321098765432109876543210  98765432109876543210",
    "--------------------------------  --------------------",
};

void draw_header(void)
{
    console_printf("%c[2J%c[H", ESC, ESC);
    console_line("Tovrik Test Program");
    io_init(0);
    const auto version = static_cast<std::int16_t>(io_version(0));
    console_printf("Driver version is %d.%d\n\n", version / 10, version % 10);
    console_line("Enter Sxx<enter> or Cxx<enter> to set or clear relays (xx=0-19)\n");
    for (const char *line : HEADER_LINES) {
        console_line(line);
    }
}

bool is_quit(unsigned char code)
{
    return code == 'q' || code == 'Q';
}

} // namespace

int run_test_console(void)
{
    ConsoleState state = CONSOLE_STATE_START;
    draw_header();
    // At the top of every pass the cursor is at column 1 of line 10: the
    // header leaves it there, entry_key writes nothing, and the block returns
    // it there.  The quit sequence counts on this.
    for (;;) {
        if (console_key_waiting()) {
            const unsigned char code = console_key_read();
            if (is_quit(code)) {
                console_printf("%c[18B", ESC);
                return console_end(0);
            }
            entry_key(&state, code);
        }
        draw_status_block(state.relay_mirror);
    }
}
