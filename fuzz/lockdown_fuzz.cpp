// Any text where the kernel's lockdown file should be, and any room for the
// mode: the parse never crashes and never writes past the room it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/platform/hardware/claim_decision.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t room = data[0] % 40; // 0 included
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    char mode[48];
    std::memset(mode, 'x', sizeof mode);
    const bool forbids = lockdown_forbids_ports(text.c_str(), mode, room);
    for (std::size_t i = room; i < sizeof mode; ++i) {
        FUZZ_CHECK(mode[i] == 'x');
    }
    if (room > 0) {
        FUZZ_CHECK(std::memchr(mode, '\0', room) != nullptr);
    }
    if (forbids && room >= 6) { // room enough to tell "none" from a longer word
        FUZZ_CHECK(std::strcmp(mode, "none") != 0);
    }
    return 0;
}
