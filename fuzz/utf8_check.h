// What the fuzz targets hold every message to: valid UTF-8 that sends
// nothing to a terminal (no C0 or C1 control, no DEL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/message_text.h"

inline bool printable_utf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code = 0;
        const std::size_t count = utf8_character(text.data() + at, text.size() - at, &code);
        if (count == 0 || code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            return false;
        }
        at += count;
    }
    return true;
}
