// Any bytes, of any size, where the simulated board's state file should be:
// opening it either refuses with a message naming the file or maps a file of
// exactly this layout and version; it never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "fuzz_check.h"
#include "sim/sim_state.h"
#include "sim/state_file.h"

namespace
{

std::string scratch_path()
{
    const char *base = std::getenv("TMPDIR");
    return std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tovrik-fuzz-state-" +
           std::to_string(getpid());
}

// The first byte picks the size: 0 the input's own size, else the layout's
// exact size with the rest of the input as its first bytes (so the header
// fields are reached), else one byte short or over.
bool write_file(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const unsigned mode = size > 0 ? data[0] % 4 : 0;
    const std::uint8_t *body = size > 0 ? data + 1 : data;
    const std::size_t body_size = size > 0 ? size - 1 : 0;
    std::size_t file_size = body_size;
    if (mode == 1) {
        file_size = sizeof(SimState);
    } else if (mode == 2) {
        file_size = sizeof(SimState) - 1;
    } else if (mode == 3) {
        file_size = sizeof(SimState) + 1;
    }
    const std::size_t written = body_size < file_size ? body_size : file_size;
    const bool ok = write(fd, body, written) == static_cast<ssize_t>(written) &&
                    ftruncate(fd, static_cast<off_t>(file_size)) == 0;
    close(fd);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = scratch_path();
    if (!write_file(path, data, size)) {
        return 0;
    }
    StateFile file = STATE_FILE_CLOSED;
    char message[STATE_FILE_MESSAGE_SIZE] = "";
    const int result = state_file_open(path.c_str(), false, &file, message, sizeof message);
    if (result == 0) {
        FUZZ_CHECK(file.state != nullptr && file.fd > 2);
        FUZZ_CHECK(sim_load(file.state->magic) == SIM_STATE_MAGIC);
        FUZZ_CHECK(sim_load(file.state->version) == SIM_STATE_VERSION);
        FUZZ_CHECK(sim_load(file.state->size) == sizeof(SimState));
    } else {
        FUZZ_CHECK(file.state == nullptr && file.fd == -1);
        FUZZ_CHECK(std::strstr(message, path.c_str()) != nullptr);
    }
    state_file_close(&file);
    unlink(path.c_str());
    return 0;
}
