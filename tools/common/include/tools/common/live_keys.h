// The bytes a terminal sends for keys, as both live views take them: Enter
// (CR or LF), Backspace (BS or DEL), a lone Esc, a printable character, and
// "other" for everything else (a control character, a cursor or function
// key's escape sequence, a character beyond ASCII), each such key one event.
//
// A lone Esc is told from a key's sequence by what follows it in the same
// read: terminals send a sequence in one piece, and a split one costs no
// more than its tail read as typed characters.  (The console waits for the
// next byte instead: its keys are a PC keyboard's, and its decoder its own.)
#pragma once

#include <string_view>
#include <vector>

namespace tools_common
{

struct LiveKey {
    enum Kind { character, enter, backspace, escape, other } kind = character;
    char ch = 0; // for character: the byte typed
};

std::vector<LiveKey> decode_live_keys(std::string_view bytes);

// q or Q: the key that ends a live view.
bool is_quit_key(const LiveKey &key);

} // namespace tools_common
