// Any bytes a terminal may send to a live view, read in pieces of any size,
// decoded into keys (the decoder both live views share) and typed into
// tovrik-io's relay command line: the line holds only what a command is made
// of and never grows past its limit, every message is one printable line,
// and a command handed back names a relay of the board and switches it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <tovrik.h>

#include "fuzz_check.h"
#include "tools/common/live_keys.h"
#include "utf8_check.h"
#include "watch/entry.h"

// Each piece is a length byte and that many bytes, as one read would give them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tovrik_io::RelayEntry entry;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        const std::string_view piece(reinterpret_cast<const char *>(data + at + 1), length);
        at += 1 + length;

        const auto keys = tools_common::decode_live_keys(piece);
        FUZZ_CHECK(keys.size() <= piece.size());
        for (const tovrik_io::EntryKey &key : keys) {
            if (key.kind == tovrik_io::EntryKey::character) {
                FUZZ_CHECK(key.ch >= 0x20 && key.ch <= 0x7E);
            }
            const auto command = entry.key(key);
            FUZZ_CHECK(entry.typed().size() <= tovrik_io::RelayEntry::MOST_TYPED);
            FUZZ_CHECK(entry.typed().find_first_not_of("SsCc0123456789") == std::string::npos);
            FUZZ_CHECK(printable_utf8(entry.message()) && entry.message().size() <= 100);
            if (command) {
                FUZZ_CHECK(key.kind == tovrik_io::EntryKey::enter);
                FUZZ_CHECK(command->relay < RELAY_COUNT);
                FUZZ_CHECK(command->set || command->clear);
                FUZZ_CHECK(entry.typed().empty() && !entry.message().empty());
            }
        }
    }
    return 0;
}
