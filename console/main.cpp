// The test console program.  Arguments are ignored.
#include <cerrno>
#include <cstdio>

#include "driver/platform/board_claim.h"
#include "console/console_services.h"
#include "console/test_console.h"

int main()
{
    // The board is claimed before the terminal is touched, so a refusal is
    // one plain line on stderr and the screen is left as it was.
    char message[512] = "";
    if (board_claim(message, sizeof message) != 0) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message);
        return 1;
    }
    console_open();
    const int status = run_test_console();
    board_release();
    return status;
}
