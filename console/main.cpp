// The test console program.  Arguments are ignored.
#include <cerrno>
#include <cstdio>

#include <tovrik.h>

#include "console_services.h"
#include "os/message_text.h"
#include "os/standard_descriptors.h"
#include "test_console.h"

namespace
{

// The library writes its reasons escaped, as one line: room for a reason
// whose every byte needed escaping.
char message[ESCAPED_MESSAGE_SIZE];

} // namespace

int main()
{
    // Before anything is opened: with 0, 1 or 2 closed, the board's state
    // would be opened there and become the screen or the keyboard.
    if (!standard_descriptors_ensure()) {
        std::fprintf(stderr, "%s: cannot open /dev/null for a closed standard descriptor\n",
                     program_invocation_short_name);
        return 1;
    }
    // A screen too small for the layout is refused before anything else is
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
    if (tovrik_open(message, sizeof message) != 0) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message);
        return 1;
    }
    console_open(WAY_OUT);
    const int status = run_test_console();
    // A lost board ended the run: said once the terminal is put back.
    if (tovrik_check(message, sizeof message) != 0) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message);
    }
    tovrik_close();
    return status;
}
