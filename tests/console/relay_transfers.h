// Reads back what the driver sent to the relay shift register.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board_facts.h"
#include "driver/platform/fake/recording_fake.h"
#include <tovrik.h>

// The 20 relay bits of each transfer to the relay port, relay 19 sent first.
// A trailing partial transfer shows up as a value with bit 31 set, which no
// real transfer has.
inline std::vector<std::uint32_t> sent_relay_states()
{
    const std::vector<std::uint8_t> bytes = fake::writes_to(PORT_RELAY);
    std::vector<std::uint32_t> states;
    for (std::size_t start = 0; start < bytes.size(); start += RELAY_TRANSFER_WRITES) {
        if (bytes.size() - start < RELAY_TRANSFER_WRITES) {
            states.push_back(0x80000000u);
            break;
        }
        std::uint32_t state = 0;
        for (int i = 0; i < RELAY_COUNT; ++i) {
            // The first write of each bit pair carries it on the data line.
            const std::uint8_t first = bytes[start + 1 + 2 * static_cast<std::size_t>(i)];
            state |= std::uint32_t{first & 1u} << (RELAY_COUNT - 1 - i);
        }
        states.push_back(state);
    }
    return states;
}
