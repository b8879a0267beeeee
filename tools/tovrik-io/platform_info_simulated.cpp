/*
 * Describes the simulated board by the state file path that state_file_env_path gives, asked for
 * afresh on each call.
 */
#include "tools/tovrik-io/platform_info.h"

#include "os/message_text.h"
#include "sim/state_file.h"

namespace tovrik_io
{

PlatformInfo platform_info()
{
    char path[STATE_FILE_PATH_SIZE];
    char message[MESSAGE_SIZE];
    if (state_file_env_path(path, sizeof path, message, sizeof message) != 0) {
        // Without a path, the error message stands in its place, so the caller still gets a
        // description.
        return {"simulated board", message, ""};
    }
    return {"simulated board", std::string("state file ") + path, ""};
}

std::vector<BoardFile> board_files()
{
    char path[4096];
    char message[4096 + 256];
    if (state_file_env_path(path, sizeof path, message, sizeof message) != 0) {
        return {};
    }
    return {{path, "the simulated board's state file"}};
}

} // namespace tovrik_io
