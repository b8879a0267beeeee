#include "tools/common/live_keys.h"

namespace tools_common
{
namespace
{

constexpr char ESC = 0x1b;

bool in_range(char c, int first, int last)
{
    const int code = static_cast<unsigned char>(c);
    return code >= first && code <= last;
}

// The length of the escape sequence at the start of `bytes` (which begins
// with ESC and has at least one byte after it).
std::size_t sequence_length(std::string_view bytes)
{
    std::size_t at = 1;
    if (bytes[at] == '[') { // CSI: parameters, intermediates, one final byte
        ++at;
        while (at < bytes.size() && in_range(bytes[at], 0x20, 0x3F)) {
            ++at;
        }
        return at < bytes.size() ? at + 1 : at;
    }
    if (bytes[at] == 'O') { // SS3: one more byte (F1-F4, keypad keys)
        return at + 1 < bytes.size() ? at + 2 : at + 1;
    }
    return at + 1; // Alt with a key
}

} // namespace

std::vector<LiveKey> decode_live_keys(std::string_view bytes)
{
    std::vector<LiveKey> keys;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const char c = bytes[at];
        if (c == ESC) {
            if (at + 1 == bytes.size()) {
                keys.push_back({LiveKey::escape, c});
                ++at;
            } else {
                keys.push_back({LiveKey::other, c});
                at += sequence_length(bytes.substr(at));
            }
        } else if (c == '\r' || c == '\n') {
            keys.push_back({LiveKey::enter, c});
            ++at;
        } else if (c == 0x08 || c == 0x7F) {
            keys.push_back({LiveKey::backspace, c});
            ++at;
        } else if (in_range(c, 0x20, 0x7E)) {
            keys.push_back({LiveKey::character, c});
            ++at;
        } else {
            // A control character, or one character beyond ASCII with its
            // continuation bytes.
            keys.push_back({LiveKey::other, c});
            ++at;
            while (in_range(c, 0xC0, 0xFF) && at < bytes.size() &&
                   in_range(bytes[at], 0x80, 0xBF)) {
                ++at;
            }
        }
    }
    return keys;
}

bool is_quit_key(const LiveKey &key)
{
    return key.kind == LiveKey::character && (key.ch == 'q' || key.ch == 'Q');
}

} // namespace tools_common
