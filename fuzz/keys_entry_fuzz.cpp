// Any bytes a terminal may send, decoded into key codes and typed into the
// relay command entry: no crash, and the driver is called only to close a
// valid command.  The entry's mirror and the driver's relay shadow agree after
// every key, since both start at 0 and only the entry switches relays.
#include <cstddef>
#include <cstdint>

#include "board/board_facts.h"
#include "console_state.h"
#include "driver/platform/fake/recording_fake.h"
#include "fuzz_check.h"
#include "posix/key_decoder.h"
#include "relay_entry.h"

namespace
{

std::uint32_t relay_shadow()
{
    const std::uint8_t *bda = fake::bda();
    return (std::uint32_t{bda[BDA_RELAY_SHADOW_LO]} |
            std::uint32_t{bda[BDA_RELAY_SHADOW_LO + 1]} << 8 |
            std::uint32_t{bda[BDA_RELAY_SHADOW_HI] & 0x0Fu} << 16);
}

void type_key(ConsoleState *state, unsigned char code)
{
    if (code == 'q' || code == 'Q') {
        return; // the main loop keeps these for itself
    }
    fake::clear_accesses();
    entry_key(state, code);
    const std::size_t transfers = fake::writes_to(PORT_RELAY).size();
    if (code != '\r' && code != '\n') {
        FUZZ_CHECK(fake::accesses().empty());
    } else {
        FUZZ_CHECK(transfers == 0 || transfers == RELAY_TRANSFER_WRITES ||
                   transfers == 2 * RELAY_TRANSFER_WRITES);
    }
    FUZZ_CHECK((state->relay_mirror & ~0xFFFFFu) == 0);
    FUZZ_CHECK(state->relay_mirror == relay_shadow());
}

} // namespace

// The first byte says after how many bytes the wait for a following byte runs
// out (0: never), as a slow or a fast typist would leave it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fake::reset();
    ConsoleState state = CONSOLE_STATE_START;
    KeyDecoder decoder;
    key_decoder_init(&decoder);
    const std::size_t pause_every = size > 0 ? data[0] : 0;
    for (std::size_t i = 1; i < size; ++i) {
        key_decoder_feed(&decoder, data[i]);
        if (pause_every != 0 && i % pause_every == 0) {
            while (key_decoder_has_code(&decoder)) {
                type_key(&state, key_decoder_take(&decoder));
            }
            key_decoder_time_passed(&decoder);
            FUZZ_CHECK(!key_decoder_in_sequence(&decoder));
        }
        while (key_decoder_has_code(&decoder)) {
            type_key(&state, key_decoder_take(&decoder));
        }
    }
    key_decoder_time_passed(&decoder);
    while (key_decoder_has_code(&decoder)) {
        type_key(&state, key_decoder_take(&decoder));
    }
    return 0;
}
