// Any bytes a terminal may send, decoded as the live views' keys and typed
// into tovrik-io's relay command line: no crash, every key made of at least
// one byte, only printable characters kept as typed, never more than the
// entry keeps, and a command handed back only on Enter, for a relay the
// board has.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tovrik.h>

#include "fuzz/fuzz_check.h"
#include "tools/common/live_keys.h"
#include "tools/tovrik-io/watch/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto keys = tools_common::decode_live_keys(bytes);
    FUZZ_CHECK(keys.size() <= size);
    tovrik_io::RelayEntry entry;
    for (const auto &key : keys) {
        const auto command = entry.key(key);
        FUZZ_CHECK(!command || key.kind == tools_common::LiveKey::enter);
        FUZZ_CHECK(!command || command->relay < RELAY_COUNT);
        FUZZ_CHECK(entry.typed().size() <= tovrik_io::RelayEntry::MOST_TYPED);
        for (const char c : entry.typed()) {
            FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
        }
    }
    return 0;
}
