/*
 * Asks the driver for its own texts through tovrik_place and passes them on as they come, either
 * as a description of the board or as a list of its files.
 */
#include "platform_info.h"

#include <cerrno>

#include <tovrik.h>

#include "os/message_text.h"

namespace tovrik_io
{
namespace
{

// tovrik_place's text for `what`, whether it told the place or why not.
std::string place_text(int what, int *error = nullptr)
{
    char text[MESSAGE_SIZE];
    const int rc = tovrik_place(what, text, sizeof text);
    // errno is read right after the call, before anything else can change it; 0 stands for
    // success.
    if (error != nullptr) {
        *error = rc == 0 ? 0 : errno;
    }
    return text;
}

bool simulated()
{
    return place_text(TOVRIK_PLACE_BOARD) == "simulated board";
}

} // namespace

PlatformInfo platform_info()
{
    return {place_text(TOVRIK_PLACE_BOARD), place_text(TOVRIK_PLACE_WHERE),
            place_text(TOVRIK_PLACE_STATE)};
}

std::vector<BoardFile> board_files()
{
    const char *what =
        simulated() ? "the simulated board's state file" : "the board's relay state file";
    std::vector<BoardFile> files;
    // Files are numbered upward from TOVRIK_PLACE_FILE, and the first number refused ends the
    // list.
    for (int n = 0;; ++n) {
        int error = 0;
        const std::string path = place_text(TOVRIK_PLACE_FILE + n, &error);
        if (error != 0) {
            return files;
        }
        files.push_back({path, what});
    }
}

} // namespace tovrik_io
