// The bytes a terminal sends for keys, as the live view's keys: Enter (CR
// or LF), Backspace (BS or DEL), a lone Esc, a printable character, and
// "other" for everything else (a control character, a cursor or function
// key's escape sequence, a character beyond ASCII), each such key one event.
//
// A lone Esc is told from a key's sequence by what follows it in the same
// read: terminals send a sequence in one piece, and a split one costs no
// more than its tail read as typed characters.
#pragma once

#include <string_view>
#include <vector>

#include "tools/tovrik-io/watch/entry.h"

namespace tovrik_io
{

std::vector<EntryKey> decode_keys(std::string_view bytes);

} // namespace tovrik_io
