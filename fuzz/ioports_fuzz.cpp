// Any text where /proc/ioports should be: the scan never crashes, and a claim
// it reports overlaps the board's range and has a name that fits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/board_facts.h"
#include "driver/platform/hardware/claim_decision.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size); // ends at the first NUL
    constexpr unsigned first = IO_BASE;
    constexpr unsigned last = IO_BASE + IO_PORT_COUNT - 1;
    const IoportsClaim claim = scan_ioports(text.c_str(), first, last);
    FUZZ_CHECK(std::memchr(claim.name, '\0', sizeof claim.name) != nullptr);
    if (claim.verdict == IOPORTS_CLAIMED) {
        FUZZ_CHECK(claim.first <= last && claim.last >= first);
    }
    if (text.c_str()[0] == '\0') {
        FUZZ_CHECK(claim.verdict == IOPORTS_UNREADABLE || claim.verdict == IOPORTS_FREE);
    }
    return 0;
}
