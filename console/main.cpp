// The test console program.  Arguments are ignored.
#include <cerrno>
#include <cstdio>

#include "driver/platform/board_claim.h"
#include "console/console_services.h"
#include "console/test_console.h"

int main()
{
    // A screen too small for the layout is refused before anything is
    // touched, as the board's refusals are.
    int rows = 0;
    int columns = 0;
    if (console_screen_size(&rows, &columns) && !screen_fits(rows, columns)) {
        std::fprintf(stderr,
                     "%s: the terminal is %dx%d (columns x lines); the console needs at least "
                     "%dx%d: make the window larger\n",
                     program_invocation_short_name, columns, rows, SCREEN_COLUMNS, SCREEN_ROWS);
        return 1;
    }
    // The board is claimed before the terminal is touched, so a refusal is
    // one plain line on stderr and the screen is left as it was.
    char message[256] = "";
    if (board_claim(message, sizeof message) != 0) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message);
        return 1;
    }
    console_open(WAY_OUT);
    const int status = run_test_console();
    board_release();
    return status;
}
